#include "pkg/nvx-shared/helpers/duration.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::helpers {

namespace {

constexpr unicode::IntegerForm kDigits{.sign = unicode::Sign::None};

// The magnitude of the most negative duration; a positive one stays below it.
constexpr uint64_t kLimit = uint64_t{1} << 63;

// The value of the longest leading run of the digits that fits in a signed
// 64-bit integer, and its length. The value grows with each digit, and
// eighteen digits past the leading zeros always fit.
std::pair<uint64_t, size_t> LeadingValue(std::string_view digits) {
    if (digits.empty()) return {0, 0};
    const size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
    size_t n = std::min(digits.size(), zeros + 19);
    std::optional<int64_t> v = unicode::ParseInteger<int64_t>(digits.substr(0, n), kDigits);
    if (!v) v = unicode::ParseInteger<int64_t>(digits.substr(0, --n), kDigits);
    return {static_cast<uint64_t>(v.value_or(0)), n};
}

// The nanoseconds of one unit; none for a text that names no unit.
std::optional<uint64_t> UnitNanoseconds(std::string_view unit) {
    constexpr uint64_t kSecond = 1000000000;
    static constexpr std::pair<std::string_view, uint64_t> kUnits[] = {
        {"ns", 1},           {"us", 1000},   {"\xC2\xB5s", 1000},  // U+00B5 micro sign
        {"\xCE\xBCs", 1000},                                       // U+03BC Greek small letter mu
        {"ms", 1000000},     {"s", kSecond}, {"m", 60 * kSecond}, {"h", 3600 * kSecond},
    };
    for (const auto& [name, ns] : kUnits) {
        if (unit == name) return ns;
    }
    return std::nullopt;
}

// The nanoseconds of one number and its unit at the start of text, which it
// leaves after them; none when they are not there or exceed kLimit.
std::optional<uint64_t> TakeTerm(std::string_view& text) {
    const size_t wholeEnd = unicode::DigitsEnd(text, 0);
    uint64_t whole = 0;
    if (wholeEnd > 0) {
        std::optional<uint64_t> v =
            unicode::ParseInteger<uint64_t>(text.substr(0, wholeEnd), kDigits);
        if (!v || *v > kLimit) return std::nullopt;
        whole = *v;
    }
    size_t i = wholeEnd;
    uint64_t fraction = 0;
    double scale = 1;
    bool fractionDigits = false;
    if (i < text.size() && text[i] == '.') {
        const size_t start = i + 1;
        i = unicode::DigitsEnd(text, start);
        fractionDigits = i > start;
        // The fraction counts as far as its digits fit in 64 bits; the ones
        // after them add nothing that matters.
        auto [value, taken] = LeadingValue(text.substr(start, i - start));
        fraction = value;
        for (size_t k = 0; k < taken; ++k) scale *= 10;
    }
    if (wholeEnd == 0 && !fractionDigits) return std::nullopt;
    const size_t unitEnd = std::min(text.find_first_of(".0123456789", i), text.size());
    const std::optional<uint64_t> unit = UnitNanoseconds(text.substr(i, unitEnd - i));
    if (!unit) return std::nullopt;
    text.remove_prefix(unitEnd);
    if (whole > kLimit / *unit) return std::nullopt;
    uint64_t ns = whole * *unit;
    // Less than one unit: no overflow of 64 bits.
    if (fraction > 0) {
        ns += static_cast<uint64_t>(static_cast<double>(fraction) *
                                    (static_cast<double>(*unit) / scale));
    }
    if (ns > kLimit) return std::nullopt;
    return ns;
}

}  // namespace

std::optional<std::chrono::nanoseconds> ParseTimeDuration(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text == "0") return std::chrono::nanoseconds::zero();
    if (text.empty()) return std::nullopt;
    uint64_t total = 0;
    while (!text.empty()) {
        const std::optional<uint64_t> term = TakeTerm(text);
        // Both at most kLimit: the sum does not wrap.
        if (!term || (total += *term) > kLimit) return std::nullopt;
    }
    if (negative) {
        return std::chrono::nanoseconds(total == kLimit ? INT64_MIN : -static_cast<int64_t>(total));
    }
    if (total == kLimit) return std::nullopt;
    return std::chrono::nanoseconds(static_cast<int64_t>(total));
}

bool IsValidTimeDuration(std::string_view text) {
    return ParseTimeDuration(text).has_value();
}

}  // namespace quillet::helpers
