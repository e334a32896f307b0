/*
 * Converts between UTF-8 and UTF-16 and decodes a byte buffer that begins with a UTF-16 byte-order
 * mark. Code points above 0xFFFF travel as surrogate pairs. UTF-8 is read through DecodeRune and
 * written through AppendRune, and a lone surrogate in UTF-16 becomes U+FFFD.
 */
#include "pkg/platform/utf16.h"

#include <cstdint>

#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::platform {

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unicode::DecodedRune d = unicode::DecodeRune(s, i);
        uint32_t cp = d.rune;
        // For example, U+1F600 minus 0x10000 is 0xF600. The high unit is 0xD800 + (0xF600 >> 10) =
        // 0xD83D, and the low unit is 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += d.size;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // A high surrogate joins the next unit only when that unit is a low surrogate. For
        // example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        unicode::AppendRune(out, cp);
    }
    return out;
}

bool Utf16BomToUtf8(std::string_view bytes, std::string& out) {
    if (bytes.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    // FF FE marks little-endian and FE FF big-endian; a buffer with any other start is not taken.
    bool little = b0 == 0xFF && b1 == 0xFE;
    if (!little && !(b0 == 0xFE && b1 == 0xFF)) return false;
    std::u16string units;
    units.reserve((bytes.size() - 2) / 2);
    // Two bytes make each unit after the mark. A trailing odd byte is left out of the loop and
    // added as U+FFFD at the end.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
        auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
        // For example, the little-endian bytes 41 00 give lo 0x41 and hi 0, so the unit is 0x0041.
        units += static_cast<char16_t>(lo | (hi << 8));
    }
    out = Utf16ToUtf8(units);
    if (bytes.size() % 2 != 0) unicode::AppendRune(out, 0xFFFD);
    return true;
}

}  // namespace quillet::platform
