/*
 * Decodes one UTF-8 character forward from a position or backward from the end, and encodes a code
 * point; DecodeLastRune finds the lead byte and then hands it to DecodeRune, so both accept the
 * same sequences.
 */
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::unicode {

DecodedRune DecodeRune(std::string_view s, size_t pos) {
    DecodedRune d;
    if (pos >= s.size()) return d;
    auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = at(pos);
    if (c < 0x80) return {c, 1, true};
    size_t n;
    char32_t r;
    char32_t min;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 to FF only values
    // above U+10FFFF, so they fall to the invalid branch.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, r = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, r = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, r = c & 0x07, min = 0x10000;
    } else {
        return d;
    }
    // A sequence cut short by the text's end is invalid, size 1.
    if (s.size() - pos < n) return d;
    for (size_t i = 1; i < n; ++i) {
        unsigned char k = at(pos + i);
        if ((k & 0xC0) != 0x80) return d;
        r = (r << 6) | (k & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 yields 0, below 0x800), values past U+10FFFF that F4 leads
    // allow, and surrogates.
    if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return d;
    return {r, n, true};
}

DecodedRune DecodeLastRune(std::string_view s) {
    if (s.empty()) return {};
    size_t start = s.size() - 1;
    // Look back at most three continuation bytes.
    size_t lim = s.size() >= 4 ? s.size() - 4 : 0;
    while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    auto d = DecodeRune(s, start);
    // The sequence must end exactly at the text's end; a stray continuation byte or a short
    // sequence gives the invalid default.
    if (d.valid && start + d.size == s.size()) return d;
    return {};
}

void AppendRune(std::string& out, char32_t r) {
    if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
}

}  // namespace quillet::unicode
