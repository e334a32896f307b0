// The one reader of numbers written as text, for every package: integers of
// a chosen type, sign rule and base, and real numbers, each filling the whole
// text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::unicode {

// The leading sign an integer text may carry.
enum class Sign {
    None,    // digits only
    Minus,   // "-" (of a signed type), never "+"
    Either,  // "+", or "-" of a signed type
};

struct IntegerForm {
    Sign sign = Sign::Either;
    // 2 to 36; the digits past 9 are letters of either case. No prefix such
    // as "0x" is read.
    int base = 10;
};

// The integer that fills the whole text: at most one sign, as form allows,
// then digits of form.base (leading zeros taken). None for an empty text,
// blanks or anything else around the digits, and a value beyond the range
// of T. A "-" never reads as an unsigned T. T is int, int64_t, uint16_t or
// uint64_t.
template <typename T>
std::optional<T> ParseInteger(std::string_view text, IntegerForm form = {});

// The common form: a base-10 64-bit integer, "+" or "-" allowed.
inline std::optional<int64_t> ParseInt64(std::string_view text) {
    return ParseInteger<int64_t>(text);
}

// The n decimal digits (1 to 9, no sign) that stand at pos; none where the
// text is shorter or another byte stands among them.
inline std::optional<int> DigitsAt(std::string_view text, size_t pos, size_t n) {
    if (n == 0 || n > 9 || pos > text.size() || text.size() - pos < n) return std::nullopt;
    return ParseInteger<int>(text.substr(pos, n), {Sign::None});
}

// The real number that fills the whole text: at most one sign ("+" or "-"),
// then a decimal number with an optional fraction and exponent ("-1.5e3"),
// or "inf", "infinity" or "nan" in any case. None for an empty text, blanks
// or anything else around it, the hexadecimal form and a value beyond the
// range of double.
std::optional<double> ParseReal(std::string_view text);

}  // namespace quillet::unicode
