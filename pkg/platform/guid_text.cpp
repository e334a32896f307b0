/*
 * Converts between 16 bytes and their 36-character text. Both directions walk the 16 digit pairs
 * in text order. GroupStarts puts a hyphen before pairs 4, 6, 8 and 10, and ByteOf maps each pair
 * to the byte it stands for. Because writer and reader share this mapping, each order reads back
 * exactly what it writes.
 */
#include "pkg/platform/guid_text.h"

#include "pkg/nvx-shared/unicode/hex_digit.h"

namespace quillet::platform {

namespace {

constexpr size_t kBytes = 16;
constexpr size_t kTextSize = 36;

// The byte that the i-th pair of digits stands for.
size_t ByteOf(size_t i, GuidOrder order) {
    // Mixed reverses the first four bytes and then each of the next two pairs; for example text
    // pair 0 is byte 3 and pair 5 is byte 4.
    static const size_t kMixed[kBytes] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    return order == GuidOrder::Mixed ? kMixed[i] : i;
}

// A hyphen stands before these pairs of digits.
bool GroupStarts(size_t i) {
    return i == 4 || i == 6 || i == 8 || i == 10;
}

}  // namespace

std::string GuidText(std::string_view bytes, GuidOrder order, unicode::HexCase letters) {
    std::string out;
    out.reserve(kTextSize);
    for (size_t i = 0; i < kBytes; ++i) {
        if (GroupStarts(i)) out += '-';
        const size_t at = ByteOf(i, order);
        // A byte past the end of the input reads as zero, and anything past 16 bytes is never
        // looked at.
        const char byte = at < bytes.size() ? bytes[at] : '\0';
        unicode::AppendHex(out, std::string_view(&byte, 1), letters);
    }
    return out;
}

std::optional<std::string> GuidBytes(std::string_view text, GuidOrder order) {
    // 32 digits plus 4 hyphens make 36 characters. Once the length matches, pos + 1 never passes
    // index 35.
    if (text.size() != kTextSize) return std::nullopt;
    std::string out(kBytes, '\0');
    size_t pos = 0;
    for (size_t i = 0; i < kBytes; ++i) {
        // The hyphen is checked and skipped before its pair.
        if (GroupStarts(i) && text[pos++] != '-') return std::nullopt;
        const int hi = unicode::HexDigit(text[pos]), lo = unicode::HexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For example, the digits "a" and "b" give 0xab.
        out[ByteOf(i, order)] = static_cast<char>(hi << 4 | lo);
        pos += 2;
    }
    return out;
}

}  // namespace quillet::platform
