#include "pkg/nvx-shared/unicode/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillet::unicode {
namespace {

constexpr IntegerForm kMinus{.sign = Sign::Minus};
constexpr IntegerForm kDigits{.sign = Sign::None};
constexpr IntegerForm kHex{.sign = Sign::None, .base = 16};

// Each option of the integer reader, and the range of each type it reads:
// both ends taken, one past either end refused, nothing around the digits.
TEST(ParseInteger, FormsAndRanges) {
    struct Case {
        std::string in;
        IntegerForm form;
        std::optional<int64_t> asInt64;
        std::optional<int> asInt;
        std::optional<uint16_t> asUint16;
        std::optional<uint64_t> asUint64;
    };
    const auto none = std::nullopt;
    const Case cases[] = {
        // Either sign (the default); "-" only for the signed types.
        {"42", {}, 42, 42, 42, 42},
        {"+42", {}, 42, 42, 42, 42},
        {"-42", {}, -42, -42, none, none},
        {"-0", {}, 0, 0, none, none},
        {"007", {}, 7, 7, 7, 7},
        {"+-1", {}, none, none, none, none},
        {"++1", {}, none, none, none, none},
        {"--1", {}, none, none, none, none},
        // Only "-".
        {"+42", kMinus, none, none, none, none},
        {"-42", kMinus, -42, -42, none, none},
        {"42", kMinus, 42, 42, 42, 42},
        // No sign at all.
        {"+42", kDigits, none, none, none, none},
        {"-42", kDigits, none, none, none, none},
        {"42", kDigits, 42, 42, 42, 42},
        // Base 16: letters of either case, no prefix.
        {"fF", kHex, 255, 255, 255, 255},
        {"0x10", kHex, none, none, none, none},
        {"g", kHex, none, none, none, none},
        {"ffff", kHex, 0xffff, 0xffff, 0xffff, 0xffff},
        {"10000", kHex, 0x10000, 0x10000, none, 0x10000},
        {"ffffffffffffffff", kHex, none, none, none, UINT64_MAX},
        {"10000000000000000", kHex, none, none, none, none},
        // The ends of each type.
        {"65535", {}, 65535, 65535, 65535, 65535},
        {"65536", {}, 65536, 65536, none, 65536},
        {"2147483647", {}, INT32_MAX, INT32_MAX, none, INT32_MAX},
        {"2147483648", {}, 2147483648LL, none, none, 2147483648ULL},
        {"-2147483648", {}, INT32_MIN, INT32_MIN, none, none},
        {"-2147483649", {}, -2147483649LL, none, none, none},
        {"9223372036854775807", {}, INT64_MAX, none, none, uint64_t{INT64_MAX}},
        {"-9223372036854775808", {}, INT64_MIN, none, none, none},
        {"9223372036854775808", {}, none, none, none, uint64_t{INT64_MAX} + 1},
        {"-9223372036854775809", {}, none, none, none, none},
        {"18446744073709551615", {}, none, none, none, UINT64_MAX},
        {"18446744073709551616", {}, none, none, none, none},
        // Empty, a sign alone, blanks and other text around the digits.
        {"", {}, none, none, none, none},
        {"+", {}, none, none, none, none},
        {"-", {}, none, none, none, none},
        {" 1", {}, none, none, none, none},
        {"1 ", {}, none, none, none, none},
        {"\t1", {}, none, none, none, none},
        {"1x", {}, none, none, none, none},
        {"1.0", {}, none, none, none, none},
        {"1e3", {}, none, none, none, none},
    };
    for (const Case& c : cases) {
        const int base = c.form.base;
        const int sign = static_cast<int>(c.form.sign);
        EXPECT_EQ(ParseInteger<int64_t>(c.in, c.form), c.asInt64)
            << "int64 '" << c.in << "' sign " << sign << " base " << base;
        EXPECT_EQ(ParseInteger<int>(c.in, c.form), c.asInt)
            << "int '" << c.in << "' sign " << sign << " base " << base;
        EXPECT_EQ(ParseInteger<uint16_t>(c.in, c.form), c.asUint16)
            << "uint16 '" << c.in << "' sign " << sign << " base " << base;
        EXPECT_EQ(ParseInteger<uint64_t>(c.in, c.form), c.asUint64)
            << "uint64 '" << c.in << "' sign " << sign << " base " << base;
    }
}

// The common form is the default one of the 64-bit type.
TEST(ParseInteger, ParseInt64IsTheDefaultForm) {
    for (const char* in : {"+7", "-7", "9223372036854775808", "", "7 "}) {
        EXPECT_EQ(ParseInt64(in), ParseInteger<int64_t>(in)) << in;
    }
}

// Digits of a base however many, with nothing else: what tells a number too
// large for its type from a text that is no number.
TEST(NumberText, IsDigits) {
    struct Case {
        std::string text;
        int base;
        bool want;
    };
    const Case cases[] = {
        {"0123456789", 10, true}, {std::string(400, '9'), 10, true},
        {"1a", 10, false},        {"aF09", 16, true},
        {"g", 16, false},         {"zZ", 36, true},
        {"012", 2, false},        {"0101", 2, true},
        {"", 10, false},          {"-1", 10, false},
        {"+1", 10, false},        {" 1", 10, false},
        {"1 ", 10, false},        {"0x1", 16, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDigits(c.text, c.base), c.want) << c.text << " base " << c.base;
}

// The end of a run of ASCII digits: no sign, blank or other digit of
// Unicode or Latin-1 belongs to it, and a start at or past the end stays at
// the end.
TEST(NumberText, DigitsEnd) {
    struct Case {
        std::string_view text;
        size_t from, want;
    };
    const Case cases[] = {
        {"123abc", 0, 3},   {"123abc", 1, 3},    {"123abc", 3, 3},
        {"abc", 0, 0},      {"a12b34", 1, 3},    {"a12b34", 4, 6},
        {"", 0, 0},         {"12", 2, 2},        {"12", 7, 2},
        {"-1", 0, 0},       {"+1", 0, 0},        {" 1", 0, 0},
        {"1 2", 0, 1},      {"09/", 0, 2},       {"9:", 0, 1},
        {"\xB2\xB3", 0, 0}, {"1\xD9\xA2", 0, 1}, {"1\xEF\xBC\x91", 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigitsEnd(c.text, c.from), c.want) << c.text << " from " << c.from;
}

// Fractions of a second: nine digits count, shorter ones are scaled, longer
// ones cut.
TEST(NumberText, FractionNanoseconds) {
    struct Case {
        std::string_view digits;
        std::optional<int32_t> want;
    };
    const Case cases[] = {
        {"5", 500000000},
        {"123", 123000000},
        {"000000001", 1},
        {"999999999", 999999999},
        {"1234567899", 123456789},
        {"0000000019", 1},
        {"9999999999999999999999", 999999999},
        {"0", 0},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1234567890x", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FractionNanoseconds(c.digits), c.want) << c.digits;
}

// Real numbers: one sign of either kind (a "+" no longer lets a second sign
// through), the forms of a decimal number, the named values, and nothing
// around them.
TEST(ParseReal, Forms) {
    struct Case {
        std::string in;
        std::optional<double> want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"0", 0.0},
        {"42", 42.0},
        {"+42", 42.0},
        {"-42", -42.0},
        {"1.5", 1.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"-1.5e3", -1500.0},
        {"+1E-2", 0.01},
        {"1e+2", 100.0},
        {"inf", inf},
        {"+Infinity", inf},
        {"-INF", -inf},
        {"1e999", std::nullopt},
        {"+-1", std::nullopt},
        {"++1", std::nullopt},
        {"--1", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"e3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseReal(c.in), c.want) << "'" << c.in << "'";
    for (const char* nan : {"nan", "+NaN", "-nan"}) {
        std::optional<double> v = ParseReal(nan);
        EXPECT_TRUE(v && std::isnan(*v)) << nan;
    }
}

// Values beyond the range of a double: refused by default, or rounded to the
// zero or the infinity of their sign.
TEST(ParseReal, OutOfRange) {
    struct Case {
        std::string in;
        std::optional<double> refused, rounded;
    };
    const auto none = std::nullopt;
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"1e-400", none, 0.0},
        {"+1E-400", none, 0.0},
        {"-1e-400", none, -0.0},
        {"0." + std::string(400, '0') + "1", none, 0.0},
        {"123456e-330", none, 0.0},
        {"0.0001e-99999999999999999999", none, 0.0},
        {"1e400", none, inf},
        {"-1e400", none, -inf},
        {"+1" + std::string(400, '0'), none, inf},
        {"0.001e312", none, inf},
        {"1e99999999999999999999", none, inf},
        {"4e-320", 4e-320, 4e-320},
        {"1.7976931348623157e308", 1.7976931348623157e308, 1.7976931348623157e308},
        {"0e-99999", 0.0, 0.0},
        {"1.5", 1.5, 1.5},
        {"1e-400x", none, none},
        {" 1e-400", none, none},
        {"", none, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseReal(c.in), c.refused) << "'" << c.in << "'";
        std::optional<double> rounded = ParseReal(c.in, OutOfRange::Rounded);
        EXPECT_EQ(rounded, c.rounded) << "'" << c.in << "'";
        if (rounded && c.rounded) {
            EXPECT_EQ(std::signbit(*rounded), std::signbit(*c.rounded)) << c.in;
        }
    }
}

// Fixed-width fields of dates and times: exactly n digits, no sign.
TEST(NumberText, DigitsAt) {
    struct Case {
        std::string_view text;
        size_t pos, n;
        std::optional<int> want;
    };
    const Case cases[] = {
        {"20261216", 0, 4, 2026},
        {"20261216", 4, 2, 12},
        {"20261216", 6, 2, 16},
        {"20261216", 7, 2, std::nullopt},  // past the end
        {"20261216", 9, 1, std::nullopt},  // start past the end
        {"12+4", 1, 3, std::nullopt},      // a sign is no digit
        {"-123", 0, 3, std::nullopt},
        {"0001", 0, 4, 1},
        {"999999999", 0, 9, 999999999},
        {"1234567890", 0, 10, std::nullopt},  // wider than the helper reads
        {"12", 0, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigitsAt(c.text, c.pos, c.n), c.want)
            << c.text << " at " << c.pos << " n " << c.n;
}

}  // namespace
}  // namespace quillet::unicode
