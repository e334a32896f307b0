// Letter case of ASCII, for every text whose rules know only "A" to "Z"
// (HTTP header names, registry hives, file extensions, keywords): other bytes,
// those above ASCII included, stay as they are. Text read by people folds
// through utils::ToLower and its kin, which know more letters.
#pragma once

#include <string>
#include <string_view>

namespace quillet::unicode {

// "A" to "Z" as "a" to "z"; any other byte as it is.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "a" to "z" as "A" to "Z"; any other byte as it is.
constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with every byte through AsciiLower.
inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// The text with every byte through AsciiUpper.
inline std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// "0" to "9".
constexpr bool AsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// "A" to "Z" and "a" to "z"; with digits, "0" to "9" too.
constexpr bool AsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool AsciiAlnum(char c) {
    return AsciiLetter(c) || AsciiDigit(c);
}

// Equality that takes an ASCII letter of either case as the same.
constexpr bool AsciiEqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// True when the text begins with the prefix, an ASCII letter of either case
// taken as the same.
constexpr bool AsciiHasPrefixFold(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && AsciiEqualFold(text.substr(0, prefix.size()), prefix);
}

}  // namespace quillet::unicode
