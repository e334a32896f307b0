/*
 * Turns the bytes a command writes into UTF-8. IsUtf8 validates them rune by rune. DecodeFileBytes
 * picks the first reading that fits: a UTF-8 mark, a UTF-16 mark, valid UTF-8, and last the ANSI
 * decoder the caller passes in. DecodeUtf16 reads little-endian UTF-16 unless a mark says
 * otherwise.
 */
#include "pkg/platform/output_text.h"

#include "pkg/nvx-shared/unicode/utf8.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

bool IsUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // Fails at the first sequence DecodeRune rejects; a sequence cut short at the end counts
        // as invalid too.
        const unicode::DecodedRune d = unicode::DecodeRune(bytes, i);
        if (!d.valid) return false;
        i += d.size;
    }
    return true;
}

std::string DecodeFileBytes(std::string_view bytes,
                            const std::function<std::string(std::string_view)>& fromAnsi) {
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        bytes.remove_prefix(kUtf8Bom.size());
        // The mark says UTF-8: bytes that are not stay visible as U+FFFD.
        return IsUtf8(bytes) ? std::string(bytes) : Utf16ToUtf8(Utf8ToUtf16(bytes));
    }
    std::string out;
    // Marked UTF-16 must be caught here; otherwise it would fail the UTF-8 test and reach the ANSI
    // decoder.
    if (Utf16BomToUtf8(bytes, out)) return out;
    if (IsUtf8(bytes)) return std::string(bytes);
    // Without an ANSI decoder, non-UTF-8 bytes are kept with U+FFFD in place of invalid bytes, as
    // after a UTF-8 mark.
    return fromAnsi ? fromAnsi(bytes) : Utf16ToUtf8(Utf8ToUtf16(bytes));
}

std::string DecodeUtf16(std::string_view bytes) {
    std::string out;
    if (Utf16BomToUtf8(bytes, out)) return out;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Each byte pair is one unit, low byte first. An odd last byte is left out of the loop and
    // reported after conversion, so "a\0b" gives "a" followed by U+FFFD.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    out = Utf16ToUtf8(units);
    if (bytes.size() % 2 != 0) unicode::AppendRune(out, 0xFFFD);
    return out;
}

}  // namespace quillet::platform
