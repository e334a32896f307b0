// Minimal UTF-8 decoding and encoding, shared by every layer that reads or
// writes text byte by byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::unicode {

struct DecodedRune {
    char32_t rune = 0xFFFD;
    size_t size = 1;     // bytes taken (1 for an invalid byte)
    bool valid = false;  // false for an invalid or truncated sequence
};

// The character starting at byte pos of text (pos < text.size()).
DecodedRune DecodeRune(std::string_view text, size_t pos);
// The last character of a non-empty text.
DecodedRune DecodeLastRune(std::string_view text);
// Surrogates and values above U+10FFFF are written as U+FFFD.
void AppendRune(std::string& out, char32_t rune);

}  // namespace quillet::unicode
