#include "pkg/nvx-shared/unicode/number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::unicode {

namespace {

// Where the reading of the number starts: after a "+" that the rules allow,
// at a "-" that they allow (from_chars reads it, so that the lowest value of
// a signed type fits). None for a sign the rules refuse and for a second
// sign after "+".
std::optional<const char*> Start(std::string_view text, bool plus, bool minus) {
    if (text.empty()) return text.data();
    if (text.front() == '+') {
        if (!plus || (text.size() > 1 && text[1] == '-')) return std::nullopt;
        return text.data() + 1;
    }
    if (text.front() == '-' && !minus) return std::nullopt;
    return text.data();
}

}  // namespace

template <typename T>
std::optional<T> ParseInteger(std::string_view text, IntegerForm form) {
    auto start = Start(text, form.sign == Sign::Either, form.sign != Sign::None);
    if (!start) return std::nullopt;
    const char* end = text.data() + text.size();
    T value{};
    auto [stop, ec] = std::from_chars(*start, end, value, form.base);
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

template std::optional<int> ParseInteger<int>(std::string_view, IntegerForm);
template std::optional<int64_t> ParseInteger<int64_t>(std::string_view, IntegerForm);
template std::optional<uint16_t> ParseInteger<uint16_t>(std::string_view, IntegerForm);
template std::optional<uint64_t> ParseInteger<uint64_t>(std::string_view, IntegerForm);

bool IsDigits(std::string_view text, int base) {
    // from_chars stops after the last digit of the base even when their value
    // is out of range; an unsigned type takes no sign.
    const char* end = text.data() + text.size();
    uint64_t value = 0;
    return !text.empty() && std::from_chars(text.data(), end, value, base).ptr == end;
}

size_t DigitsEnd(std::string_view text, size_t from) {
    size_t at = std::min(from, text.size());
    while (at < text.size() && AsciiDigit(text[at])) ++at;
    return at;
}

std::optional<int32_t> FractionNanoseconds(std::string_view digits) {
    if (!IsDigits(digits)) return std::nullopt;
    const size_t n = std::min<size_t>(digits.size(), 9);
    int32_t value = *DigitsAt(digits, 0, n);
    for (size_t k = n; k < 9; ++k) value *= 10;
    return value;
}

namespace {

// Whether a decimal text that from_chars found out of range lies nearer zero
// than the least double rather than beyond the greatest: the power of ten of
// its first digit that is not zero is negative.
bool BelowRange(std::string_view number) {
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    const size_t e = std::min(number.find_first_of("eE"), number.size());
    int64_t exponent = 0;
    if (e < number.size()) {
        std::optional<int64_t> x = ParseInteger<int64_t>(number.substr(e + 1));
        // An exponent beyond 64 bits decides by its sign alone.
        if (!x) return number[e + 1] == '-';
        exponent = *x;
    }
    const std::string_view mantissa = number.substr(0, e);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = std::min(mantissa.find_first_not_of("0."), mantissa.size());
    // The power of ten of that digit, from the text's digits alone.
    const int64_t power = first < point ? static_cast<int64_t>(point - first - 1)
                                        : -static_cast<int64_t>(first - point);
    return exponent < -power;
}

}  // namespace

std::optional<double> ParseReal(std::string_view text, OutOfRange range) {
    auto start = Start(text, true, true);
    if (!start) return std::nullopt;
    const char* end = text.data() + text.size();
    double value = 0;
    auto [stop, ec] = std::from_chars(*start, end, value);
    if (stop != end) return std::nullopt;
    if (ec == std::errc::result_out_of_range && range == OutOfRange::Rounded) {
        const double magnitude =
            BelowRange(std::string_view(*start, static_cast<size_t>(end - *start)))
                ? 0.0
                : std::numeric_limits<double>::infinity();
        return text.front() == '-' ? -magnitude : magnitude;
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace quillet::unicode
