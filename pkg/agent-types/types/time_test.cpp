/*
 * Tests for Time, covering the zero value, RFC 3339 text and JSON text, civil fields in a fixed
 * offset, arithmetic and ordering, and the parser's rejection of malformed input. Several cases
 * round-trip: text made by RFC3339Nano is parsed back and compared with ==, which also compares
 * the zone.
 */
#include "pkg/agent-types/types/time.h"

#include <gtest/gtest.h>

namespace quillet::types {
namespace {

// The zero value stands for 0001-01-01T00:00:00Z, so its Unix seconds are negative, and FromUnix
// of that count gives a value that is zero again.
TEST(Time, ZeroTime) {
    Time t;
    EXPECT_TRUE(t.IsZero());
    EXPECT_EQ(t.RFC3339Nano(), "0001-01-01T00:00:00Z");
    EXPECT_EQ(json::Encode(t), "\"0001-01-01T00:00:00Z\"");
    EXPECT_EQ(t.Unix(), -62135596800);
    EXPECT_TRUE(Time::FromUnix(-62135596800).IsZero());
    // The zero instant shown in another zone is no longer the zero value's text.
    EXPECT_EQ(t.In(3600).RFC3339(), "0001-01-01T01:00:00+01:00");
}

// Each case is written, JSON-encoded and parsed back. Trailing zeros of the fraction are dropped,
// so 500000000 ns prints as ".5". The wall clock follows the offset: 22:13:20 UTC at +02:00 reads
// 00:13:20 on the next day, and at -05:30 it reads 16:43:20.
TEST(Time, Rfc3339Forms) {
    struct Case {
        Time t;
        std::string nano;
    } cases[] = {
        {Time::FromUnix(0), "1970-01-01T00:00:00Z"},
        {Time::FromUnix(1700000000, 500000000), "2023-11-14T22:13:20.5Z"},
        {Time::FromUnix(1700000000, 1), "2023-11-14T22:13:20.000000001Z"},
        {Time::FromUnix(1700000000, 120000000, 2 * 3600), "2023-11-15T00:13:20.12+02:00"},
        {Time::FromUnix(1700000000, 0, -(5 * 3600 + 30 * 60)), "2023-11-14T16:43:20-05:30"},
        {Time::FromUnix(-1), "1969-12-31T23:59:59Z"},
        {Time::FromCivil(2024, 2, 29, 23, 59, 59, 999999999), "2024-02-29T23:59:59.999999999Z"},
        {Time::FromUnix(951782400), "2000-02-29T00:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.t.RFC3339Nano(), c.nano);
        EXPECT_EQ(json::Encode(c.t), "\"" + c.nano + "\"");
        auto back = Time::ParseRFC3339(c.nano);
        ASSERT_TRUE(back.ok()) << c.nano << ": " << back.error().Text();
        // == compares the offset as well as the instant, so this also checks that parsing keeps
        // the zone text's offset.
        EXPECT_EQ(back.value(), c.t) << c.nano;
    }
}

// The year is printed with all five digits, but the parser takes exactly four, so this text does
// not round-trip.
TEST(Time, YearsBeyondFourDigitsAreWrittenWhole) {
    Time t = Time::FromCivil(10000, 1, 1, 0, 0, 0, 5, 3600);
    EXPECT_EQ(t.RFC3339Nano(), "10000-01-01T00:00:00.000000005+01:00");
    EXPECT_FALSE(Time::ParseRFC3339(t.RFC3339Nano()).ok());  // RFC 3339 years have four digits
}

TEST(Time, CivilFieldsInOwnZone) {
    Time t = Time::FromCivil(2021, 3, 1, 0, 30, 0, 0, 3600);  // Monday
    EXPECT_EQ(t.Unix(), 1614555000);
    CivilTime c = t.Civil();
    EXPECT_EQ(c.year, 2021);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 1);
    EXPECT_EQ(c.hour, 0);
    EXPECT_EQ(c.weekday, 1);
    // January's 31 days plus February's 28, plus 1, give day 60 for March 1.
    EXPECT_EQ(c.yearDay, 60);
    EXPECT_EQ(t.DateText(), "2021-03-01");
    EXPECT_EQ(t.UTC().DateText(), "2021-02-28");
    // Equal compares only the instant, while == also needs the same offset, so the two values
    // differ here.
    EXPECT_TRUE(t.Equal(t.UTC()));
    EXPECT_FALSE(t == t.UTC());
    // Fields outside their range carry over.
    EXPECT_EQ(Time::FromCivil(2020, 13, 1, 0, 0, 0).DateText(), "2021-01-01");
    // Day 0 rolls back to 2020-12-31, hour 24 rolls forward to 2021-01-01 00:00, and second 60
    // becomes 00:01:00.
    EXPECT_EQ(Time::FromCivil(2021, 1, 0, 24, 0, 60).RFC3339(), "2021-01-01T00:01:00Z");
}

TEST(Time, ArithmeticAndOrder) {
    Time a = Time::FromUnix(100, 900000000);
    // 100.9 s plus 0.2 s is 101.1 s, so the second carries and 100000000 ns remain.
    Time b = a.Add(std::chrono::milliseconds(200));
    EXPECT_EQ(b.Unix(), 101);
    EXPECT_EQ(b.Nanosecond(), 100000000);
    EXPECT_EQ(b.Sub(a), std::chrono::milliseconds(200));
    EXPECT_TRUE(a.Before(b));
    EXPECT_TRUE(b.After(a));
    // 100.9 s minus 101 s is -0.1 s, one tenth of a second before the epoch.
    EXPECT_EQ(a.Add(std::chrono::seconds(-101)).RFC3339Nano(), "1969-12-31T23:59:59.9Z");
    Time now = Time::Now();
    EXPECT_FALSE(now.IsZero());
    // Now and NowUTC name the same instant in different zones, so their difference is only the
    // time between the two calls.
    EXPECT_LT(std::chrono::abs(now.Sub(Time::NowUTC())), std::chrono::seconds(5));
}

TEST(Time, ParseRejectsMalformedText) {
    for (const char* bad :
         {"", "2023-11-14", "2023-11-14 22:13:20Z", "2023-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
          "2023-11-14T24:00:00Z", "2023-11-14T22:13:20", "2023-11-14T22:13:20+0200",
          "2023-11-14T22:13:20.Z", "2023-11-14T22:13:20Zjunk"}) {
        auto r = Time::ParseRFC3339(bad);
        EXPECT_FALSE(r.ok()) << bad;
        // Every rejection's message contains "parsing time", whatever the fault was.
        EXPECT_NE(r.error().Text().find("parsing time"), std::string::npos);
    }
    auto r = Time::ParseRFC3339("2023-11-14T22:13:20.1234567891Z");  // digits past nine are cut
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().Nanosecond(), 123456789);
    // A comma is accepted as the fraction separator, and a run of twenty nines is cut to nine
    // digits rather than rounded, so it never carries into the next second.
    for (const auto& [text, nanos] :
         {std::pair{"2023-11-14T22:13:20.5Z", 500000000},
          std::pair{"2023-11-14T22:13:20,000000001Z", 1},
          std::pair{"2023-11-14T22:13:20.99999999999999999999Z", 999999999}}) {
        auto f = Time::ParseRFC3339(text);
        ASSERT_TRUE(f.ok()) << text;
        EXPECT_EQ(f.value().Nanosecond(), nanos) << text;
    }
}

}  // namespace
}  // namespace quillet::types
