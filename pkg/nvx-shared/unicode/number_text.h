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

// Whether the text is one or more digits of base (2 to 36, letters of either
// case) and nothing else, however many: what ParseInteger reads under
// Sign::None but for the range of the value.
bool IsDigits(std::string_view text, int base = 10);

// Where the run of decimal digits ("0" to "9") that starts at from ends: the
// first position from there on that holds another byte, else the text's size
// (also for a from beyond it).
size_t DigitsEnd(std::string_view text, size_t from);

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

// The digits of a decimal fraction of a second (those after the point) as
// nanoseconds: the first nine count, any after them are dropped, not rounded
// ("5" is 500000000, "0000000019" is 1). None for an empty text or a byte that
// is not a digit.
std::optional<int32_t> FractionNanoseconds(std::string_view digits);

// What a real text reads as whose value lies beyond the range of double.
enum class OutOfRange {
    Refused,  // none
    // The zero of its sign when it is nearer zero than the least double
    // ("1e-400"), the infinity of its sign when beyond the greatest ("1e400").
    Rounded,
};

// The real number that fills the whole text: at most one sign ("+" or "-"),
// then a decimal number with an optional fraction and exponent ("-1.5e3"),
// or "inf", "infinity" or "nan" in any case. None for an empty text, blanks
// or anything else around it and the hexadecimal form; a value beyond the
// range of double as range says.
std::optional<double> ParseReal(std::string_view text, OutOfRange range = OutOfRange::Refused);

}  // namespace quillet::unicode
