/*
 * Pins the switch between fixed and exponent form at decimal exponents -4 and 6, the float
 * shortest rendering next to the double one, and the date fraction that appears only when
 * non-zero.
 */
#include "pkg/agent-types/connectors/wmi_method_text.h"

#include <gtest/gtest.h>

namespace quillet::connectors::wmitext {
namespace {

TEST(PlainReal, UsesTheShortestFormAndExponentsForExtremes) {
    const std::pair<double, const char*> cases[] = {
        {123456, "123456"},    {1234567, "1.234567e+06"},
        {1e6, "1e+06"},        {2.5, "2.5"},
        {0.0001, "0.0001"},    {0.00001, "1e-05"},
        {-42, "-42"},          {0, "0"},
        {1.5e300, "1.5e+300"}, {0.1 + 0.2, "0.30000000000000004"},
        {-1e-300, "-1e-300"},  {-0.000012, "-1.2e-05"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(PlainReal(v), want) << want;
    EXPECT_EQ(PlainReal32(0.1f), "0.1");
    // 16777216 is 2^24. Its exponent 7 forces exponent form for a float too.
    EXPECT_EQ(PlainReal32(16777216.0f), "1.6777216e+07");
}

TEST(PlainDate, WritesAFractionOnlyWhenThereIsOne) {
    EXPECT_EQ(PlainDate(2024, 3, 7, 9, 5, 1, 0), "2024-03-07 09:05:01 +0000 UTC");
    EXPECT_EQ(PlainDate(2024, 3, 7, 9, 5, 1, 250000000), "2024-03-07 09:05:01.25 +0000 UTC");
}

}  // namespace
}  // namespace quillet::connectors::wmitext
