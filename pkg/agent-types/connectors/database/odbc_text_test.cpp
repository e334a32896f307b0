/*
 * Tests the two column-text readers: NumberFromText on integers, reals and non-numbers, and
 * TimeFromOffsetText on datetimeoffset texts in the driver's layout, looser layouts and texts that
 * must stay strings. Results are compared as a Value, so the alternative held matters as much as
 * the content.
 */
#include "pkg/agent-types/connectors/database/odbc_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillet::database {
namespace {

// NUMERIC and DECIMAL texts: integers where they fit, reals otherwise, and
// the text itself for anything that is no number.
TEST(OdbcText, Numbers) {
    struct Case {
        std::string in;
        Value want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Integers that fit in int64_t stay integers, INT64_MIN included, while one past INT64_MAX
    // becomes a double. A leading blank sends even an integer such as "\t-12" to the real parser,
    // giving -12.0. A trailing blank, an empty text, a comma or a hex prefix keeps the text.
    const Case cases[] = {
        {"123", int64_t{123}},
        {"-0", int64_t{0}},
        {"+7", int64_t{7}},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 9223372036854775808.0},
        {"123.45", 123.45},
        {".5", 0.5},
        {"-.5", -0.5},
        {"+2.50", 2.5},
        {"1.5E3", 1500.0},
        {"  1.5", 1.5},
        {"\t-12", -12.0},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"1.5 ", std::string("1.5 ")},
        {"", std::string()},
        {"abc", std::string("abc")},
        {"1,5", std::string("1,5")},
        {"+-1", std::string("+-1")},
        {"0x10", std::string("0x10")},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberFromText(c.in), c.want) << "'" << c.in << "'";
    // Underflow keeps the sign: -1e-400 must be a negative zero, which comparing with 0.0 could
    // not tell apart.
    const Value tiny = NumberFromText("-1e-400");
    ASSERT_TRUE(std::holds_alternative<double>(tiny));
    EXPECT_TRUE(std::signbit(std::get<double>(tiny)));
}

// datetimeoffset texts as the driver writes them, the looser forms that
// read all the same, and texts that stay texts.
TEST(OdbcText, TimesWithOffsets) {
    struct Case {
        std::string in;
        Value want;
    };
    using types::Time;
    // Offsets are in seconds: +01:00 is 3600, -05:30 is -(5*3600+30*60) = -19800, and +02:15 is
    // 8100. A fraction longer than nine digits is cut to nanoseconds. An offset that does not
    // read, such as "Z", is UTC, and unreadable minutes, as in "-07:x", count as zero.
    const Case cases[] = {
        {"2024-01-02 03:04:05.1234567 +01:00",
         Time::FromCivil(2024, 1, 2, 3, 4, 5, 123456700, 3600)},
        {"2024-01-02 03:04:05 -05:30", Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, -19800)},
        {"2024-01-02 03:04:05", Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 0)},
        {"2024-01-02 03:04:05.5", Time::FromCivil(2024, 1, 2, 3, 4, 5, 500000000, 0)},
        {"2024-01-02 03:04:05.", Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 0)},
        {"2024-01-02 03:04:05.1234567891 +00:00",
         Time::FromCivil(2024, 1, 2, 3, 4, 5, 123456789, 0)},
        {"2024-1-2 3:4:5 +1", Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 3600)},
        {"2024-01-02 03:04:05  +02:15", Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 8100)},
        {"2024-01-02 03:04:05 Z", Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 0)},
        {"2024-01-02 03:04:05 -07:x", Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, -25200)},
        // An hour count beyond an int is no offset.
        {"2024-01-02 03:04:05 +99999999999:00", Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 0)},
        {"not a date", std::string("not a date")},
        {"", std::string()},
        {"2024-01-02", std::string("2024-01-02")},
        {"2024-01-02 03:04", std::string("2024-01-02 03:04")},
        {"2024-01-02T03:04:05", std::string("2024-01-02T03:04:05")},
        {"2024/01/02 03:04:05", std::string("2024/01/02 03:04:05")},
        {"2024-01-02 99999999999:04:05", std::string("2024-01-02 99999999999:04:05")},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeFromOffsetText(c.in), c.want) << "'" << c.in << "'";
}

}  // namespace
}  // namespace quillet::database
