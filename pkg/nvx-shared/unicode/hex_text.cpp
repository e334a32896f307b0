/*
 * Writes bytes as hexadecimal text, two digits per byte with the high half first, and reads such
 * text back. DecodeHex takes digits of either case.
 */
#include "pkg/nvx-shared/unicode/hex_text.h"

#include "pkg/nvx-shared/unicode/hex_digit.h"

namespace quillet::unicode {

// Appends to out rather than replacing it; each byte b gives digits[b >> 4] then digits[b & 15],
// so 0x4F gives "4F" or "4f".
void AppendHex(std::string& out, std::string_view bytes, HexCase letters) {
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out.reserve(out.size() + 2 * bytes.size());
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

std::string EncodeHex(std::string_view bytes, HexCase letters) {
    std::string out;
    AppendHex(out, bytes, letters);
    return out;
}

// The result is std::nullopt for an odd length or any byte that is not a hex digit; an empty text
// gives an empty string.
std::optional<std::string> DecodeHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For example, "4f" gives hi 4 and lo 15, so the byte is 0x4F.
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

}  // namespace quillet::unicode
