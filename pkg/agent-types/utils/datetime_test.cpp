/*
 * Checks the date helpers of datetime.h against fixed tables: the civil-date arithmetic,
 * WindowsDateTime on the compact digit form with its optional fraction and zone, the free-form
 * texts it also accepts, and the texts it refuses. Each table row goes through one loop that
 * prints the input when it fails, so a new case is one added row. Expected instants are written
 * either as offsets from one fixed UTC second or with TimeFromCivil and LocalTimeFromCivil.
 */
#include "pkg/agent-types/utils/datetime.h"

#include <gtest/gtest.h>

namespace quillet::utils {
namespace {

TEST(DateTimeTest, CivilArithmetic) {
    // Day numbers count from 1970-01-01 as day zero and go negative before it, down to year 1, so
    // the three values pin both signs.
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
    EXPECT_EQ(DaysFromCivil(1, 1, 1), -719162);
    // 2024 is a leap year and 2023 is not, so only the first February 29 is valid; day 31 of a
    // 30-day month and hour 24 are refused as well.
    EXPECT_TRUE(ValidCivil(2024, 2, 29, 23, 59, 59));
    EXPECT_FALSE(ValidCivil(2023, 2, 29, 0, 0, 0));
    EXPECT_FALSE(ValidCivil(2023, 4, 31, 0, 0, 0));
    EXPECT_FALSE(ValidCivil(2023, 1, 1, 24, 0, 0));
}

TEST(DateTimeTest, WmiAndCompactForms) {
    // 2023-10-15T12:30:45Z
    const int64_t base = 1697373045;
    struct Case {
        std::string text;
        int64_t unix;
        int32_t nanos;
        int32_t offset;
    };
    // Each row gives the text, the expected Unix second, nanoseconds and zone offset. A zone west
    // of UTC adds to the Unix second: 12:30:45 EST is 17:30:45 UTC, base + 18000. A signed
    // three-digit zone counts minutes, while four digits are hours and minutes, so -0530 is
    // -19800. The date alone is midnight UTC, base - 45045, because 12:30:45 is 45045 seconds into
    // the day.
    const Case cases[] = {
        {"20231015123045.123456UTC", base, 123456000, 0},
        {"20231015123045.123456GMT", base, 123456000, 0},
        {"20231015123045.000000EST", base + 5 * 3600, 0, -5 * 3600},  // the zone's wall clock
        {"20231015123045.000000CEST", base - 2 * 3600, 0, 2 * 3600},
        // An unknown name is not guessed at: the date and time before "." as UTC.
        {"20231015123045.000000XYZ", base, 0, 0},
        {"20231015123045.000000+000", base, 0, 0},
        {"20231015123045.000000-300", base + 5 * 3600, 0, -5 * 3600},
        {"20231015123045.000000+060", base - 3600, 0, 3600},
        {"20231015123045.000000+330", base - 330 * 60, 0, 330 * 60},  // zone minutes
        {"20231015123045.000000-0530", base + 5 * 3600 + 1800, 0, -(5 * 3600 + 1800)},
        {"20231015123045.000000", base, 0, 0},
        {"  20231015123045  ", base, 0, 0},
        {"20231015123045.******+000", base, 0, 0},
        {"20231015", base - 45045, 0, 0},
        {"20231015******.******+***", base - 45045, 0, 0},
        {"20231015junk", base - 45045, 0, 0},
        // A bad time of day falls back to the date alone.
        {"20231015126045.000000+000", base - 45045, 0, 0},
    };
    for (const auto& c : cases) {
        auto t = WindowsDateTime(c.text);
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(t->unixSeconds, c.unix) << c.text;
        EXPECT_EQ(t->nanosecond, c.nanos) << c.text;
        EXPECT_EQ(t->offsetSeconds, c.offset) << c.text;
    }
    // OffsetMinutes is the offset in seconds divided by 60, so -18000 / 60 gives -300.
    EXPECT_EQ(WindowsDateTime("20231015123045.000000-300")->OffsetMinutes(), -300);
}

TEST(DateTimeTest, InvalidTextsGiveNone) {
    // A digit run that is too short, month 13, February 30 and text without digits all give no
    // value rather than a partial date.
    for (const char* text : {"", "2023", "20231315", "20230230", "x", "0000000", "not a date"}) {
        EXPECT_FALSE(WindowsDateTime(text).has_value()) << text;
    }
}

// A text with no zone is read in the local zone, so its expectation comes from LocalTimeFromCivil
// and the test passes in any machine zone. A text with a zone or offset is compared with the exact
// TimeFromCivil instant.
TEST(DateTimeTest, FreeFormDatesInTheLocalZone) {
    const Time day = LocalTimeFromCivil(2023, 10, 15, 0, 0, 0, 0);
    const Time evening = LocalTimeFromCivil(2023, 10, 15, 20, 30, 5, 0);
    struct Case {
        std::string text;
        Time want;
    };
    // The fraction may follow a dot or a comma and runs to nine digits, so "000000007" is 7 ns.
    // Named zones map to fixed offsets, with each daylight name one hour east of its standard one:
    // EDT is -4 h against -5 h for EST.
    const Case cases[] = {
        {"2023-10-15", day},
        {"2023/10/15", day},
        {"10/15/2023", day},
        {"15/10/2023", day},  // a first number above 12 is the day
        {"10-15-23", day},
        {"Oct 15, 2023", day},
        {"October 15th 2023", day},
        {"Sunday, October 15, 2023", day},
        {"15 Oct 2023", day},
        {"15-Oct-2023", day},
        {"10/15/2023 8:30:05 PM", evening},
        {"2023-10-15 20:30:05", evening},
        {"Sun Oct 15 20:30:05 2023", evening},
        {"2023-10-15T20:30:05Z", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, 0)},
        {"2023-10-15T20:30:05.25+02:00", TimeFromCivil(2023, 10, 15, 20, 30, 5, 250000000, 7200)},
        {"2023-10-15T20:30:05,000000007Z", TimeFromCivil(2023, 10, 15, 20, 30, 5, 7, 0)},
        {"2023-10-15 20:30:05.999999999 +05",
         TimeFromCivil(2023, 10, 15, 20, 30, 5, 999999999, 18000)},
        {"2023-10-15 20:30:05.1 -02:30", TimeFromCivil(2023, 10, 15, 20, 30, 5, 100000000, -9000)},
        {"Sun, 15 Oct 2023 20:30:05 -0700", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, -25200)},
        // Zone names: UTC, GMT, Z and the common North American and European ones.
        {"Sun, 15 Oct 2023 20:30:05 GMT", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, 0)},
        {"2023-10-15 20:30:05 UTC", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, 0)},
        {"2023-10-15 20:30:05 Z", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, 0)},
        {"10/15/2023 8:30:05 PM EST", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, -5 * 3600)},
        {"10/15/2023 8:30:05 PM EDT", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, -4 * 3600)},
        {"Oct 15, 2023 20:30:05 CST", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, -6 * 3600)},
        {"Oct 15, 2023 20:30:05 MDT", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, -6 * 3600)},
        {"Sun Oct 15 20:30:05 PST 2023", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, -8 * 3600)},
        {"Sun Oct 15 20:30:05 PDT 2023", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, -7 * 3600)},
        {"15 Oct 2023 20:30:05 AKST", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, -9 * 3600)},
        {"15 Oct 2023 20:30:05 NST", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, -(3 * 3600 + 1800))},
        {"15 Oct 2023 20:30:05 CET", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, 3600)},
        {"15 Oct 2023 20:30:05 CEST", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, 7200)},
        {"15 Oct 2023 20:30:05 BST", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, 3600)},
        {"15 Oct 2023 20:30:05 EET", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, 7200)},
        {"15 Oct 2023 20:30:05 WET", TimeFromCivil(2023, 10, 15, 20, 30, 5, 0, 0)},
    };
    for (const auto& c : cases) {
        auto t = WindowsDateTime(c.text);
        ASSERT_TRUE(t.has_value()) << c.text;
        // Time is compared whole, so the second, the nanoseconds and the offset must all match.
        EXPECT_EQ(*t, c.want) << c.text;
    }
}

TEST(DateTimeTest, FreeFormYearFloorAndNonsense) {
    // Years up to 2000 are refused by the free-form step only.
    for (const char* text : {"1999-06-01", "12/31/2000", "Jan 1, 1999", "13/13/2023", "Foo 1, 2023",
                             "10/15/2023 13:00 PM", "2023-10-15T25:00:00Z", "hello",
                             // zone names that are not known (or not unambiguous) are refused
                             "2023-10-15 20:30:05 IST", "Sun Oct 15 20:30:05 XYZ 2023",
                             "15 Oct 2023 20:30:05 JST", "Oct 15, 2023 20:30:05 ABCDE"}) {
        EXPECT_FALSE(WindowsDateTime(text).has_value()) << text;
    }
    // ParseFreeFormDate on its own accepts 1999, while WindowsDateTime refuses it, so the year
    // floor is applied inside WindowsDateTime. The compact "19990601" bypasses the floor.
    EXPECT_TRUE(ParseFreeFormDate("1999-06-01").has_value());
    EXPECT_TRUE(WindowsDateTime("19990601").has_value());
    EXPECT_TRUE(WindowsDateTime("1/1/2001").has_value());
}

}  // namespace
}  // namespace quillet::utils
