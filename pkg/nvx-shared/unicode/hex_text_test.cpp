#include "pkg/nvx-shared/unicode/hex_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::unicode {
namespace {

TEST(HexText, EveryByteBothWays) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string lower = EncodeHex(all), upper = EncodeHex(all, HexCase::Upper);
    EXPECT_EQ(lower.substr(0, 8), "00010203");
    EXPECT_EQ(lower.substr(lower.size() - 8), "fcfdfeff");
    EXPECT_EQ(upper.substr(upper.size() - 8), "FCFDFEFF");
    EXPECT_EQ(DecodeHex(lower), all);
    EXPECT_EQ(DecodeHex(upper), all);
    std::string out = "x=";
    AppendHex(out, "\x9a", HexCase::Upper);
    EXPECT_EQ(out, "x=9A");
}

TEST(HexText, RefusesWhatIsNotPairsOfDigits) {
    EXPECT_EQ(DecodeHex(""), std::string());
    EXPECT_EQ(DecodeHex("aB0f"), std::string("\xab\x0f"));
    for (const char* bad : {"a", "abc", "zz", "0x", " 0", "0g", "-1", "\xc3\xa9"})
        EXPECT_EQ(DecodeHex(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace quillet::unicode
