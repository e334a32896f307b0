#include "pkg/nvx-shared/helpers/duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quillet::helpers {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr nanoseconds kMax{std::numeric_limits<int64_t>::max()};
constexpr nanoseconds kMin{std::numeric_limits<int64_t>::min()};

TEST(ParseTimeDuration, Table) {
    struct Case {
        const char* text;
        std::optional<nanoseconds> want;  // none: not a duration
    };
    const Case cases[] = {
        // One number and its unit.
        {"120s", 120s},
        {"1.5h", 90min},
        {"250ms", 250ms},
        {"7us", 7us},
        {"5\xC2\xB5s", 5us},
        {"5\xCE\xBCs", 5us},
        {"3ns", 3ns},
        {"2m", 2min},
        {"0ns", 0ns},
        {"1.s", 1s},
        {"3.us", 3us},
        {"0.5s", 500ms},
        {".5s", 500ms},
        {"007s", 7s},
        // Digits of a fraction past 64 bits add nothing.
        {"1.00000000000000000000000001s", 1s},
        // Eighteen digits of the fraction count (nineteen would not fit); the
        // real product rounds up to the next second.
        {"1.99999999999999999999s", 2s},
        // Several of them, and a sign.
        {"1h30m", 90min},
        {"2h45m30.5s", 2h + 45min + 30500ms},
        {"1m1m", 2min},
        {"1s.5s", 1500ms},
        {"1h.5m", 1h + 30s},
        {"+5s", 5s},
        {"-1s", -1s},
        {"-1.5h", -90min},
        // Zero without a unit.
        {"0", 0ns},
        {"-0", 0ns},
        {"+0", 0ns},
        // The limits of 64-bit nanoseconds.
        {"2562047h", 2562047h},
        {"9223372036854775807ns", kMax},
        {"2562047h47m16.854775807s", kMax},
        {"-9223372036854775808ns", kMin},
        {"9223372036854775808ns", std::nullopt},
        {"2562047h47m16.854775808s", std::nullopt},
        {"-9223372036854775809ns", std::nullopt},
        {"9999999999h", std::nullopt},
        // Whole values whose product with the unit would wrap to a small one.
        {"18446744074s", std::nullopt},
        {"9223372037s", std::nullopt},
        {"5124096h", std::nullopt},
        {"99999999999h", std::nullopt},
        {"18446744073709551616ns", std::nullopt},
        {"2562047h2562047h", std::nullopt},
        // A unit in another case, or none.
        {"10S", std::nullopt},
        {"10MS", std::nullopt},
        {"7H", std::nullopt},
        {"120", std::nullopt},
        {"5", std::nullopt},
        {"1.5", std::nullopt},
        {"00", std::nullopt},
        {"1s2", std::nullopt},
        {"10sec", std::nullopt},
        {"1d", std::nullopt},
        // No number, or not one of these forms.
        {"", std::nullopt},
        {"s", std::nullopt},
        {".s", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"--1s", std::nullopt},
        {"abc", std::nullopt},
        {"1e3s", std::nullopt},
        {"0x10s", std::nullopt},
        {"5 s", std::nullopt},
        {" 1s", std::nullopt},
        {"1s ", std::nullopt},
        {"1s\n", std::nullopt},
        {"\xEF\xBC\x91s", std::nullopt},  // a full-width digit one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseTimeDuration(c.text), c.want) << c.text;
        EXPECT_EQ(IsValidTimeDuration(c.text), c.want.has_value()) << c.text;
    }
}

}  // namespace
}  // namespace quillet::helpers
