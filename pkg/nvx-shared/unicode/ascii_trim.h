// The trim of bytes from the ends of a text, for every package: the bytes of
// a set of ASCII characters, or ASCII white space (blank, tab, CR, LF, VT and
// FF, what C's isspace takes in the "C" locale). Unicode white space is
// trimmed by utils::TrimSpace.
#pragma once

#include <string>
#include <string_view>

namespace quillet::unicode {

inline constexpr std::string_view kAsciiSpace = " \t\r\n\v\f";

// The text without the leading bytes that are among chars.
constexpr std::string_view TrimLeftChars(std::string_view text, std::string_view chars) {
    const size_t b = text.find_first_not_of(chars);
    return text.substr(b == std::string_view::npos ? text.size() : b);
}

// The text without the trailing bytes that are among chars, or without at
// most the last `most` of them (a line's one closing CR).
constexpr std::string_view TrimRightChars(std::string_view text, std::string_view chars,
                                          size_t most = std::string_view::npos) {
    const size_t e = text.find_last_not_of(chars);
    const size_t keep = e == std::string_view::npos ? 0 : e + 1;
    return text.substr(0, text.size() - keep > most ? text.size() - most : keep);
}

// The text without the leading and trailing bytes that are among chars.
constexpr std::string_view TrimCharsView(std::string_view text, std::string_view chars) {
    return TrimRightChars(TrimLeftChars(text, chars), chars);
}
inline std::string TrimChars(std::string_view text, std::string_view chars) {
    return std::string(TrimCharsView(text, chars));
}

// The text without leading and trailing ASCII white space, or without it at
// the start only, or at the end only; other Unicode white space stays.
constexpr std::string_view TrimAsciiSpaceView(std::string_view text) {
    return TrimCharsView(text, kAsciiSpace);
}
inline std::string TrimAsciiSpace(std::string_view text) {
    return std::string(TrimAsciiSpaceView(text));
}
constexpr std::string_view TrimLeftAsciiSpace(std::string_view text) {
    return TrimLeftChars(text, kAsciiSpace);
}
constexpr std::string_view TrimRightAsciiSpace(std::string_view text) {
    return TrimRightChars(text, kAsciiSpace);
}

}  // namespace quillet::unicode
