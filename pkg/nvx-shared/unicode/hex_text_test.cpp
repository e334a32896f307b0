#include "pkg/nvx-shared/unicode/hex_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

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

// An odd-length view is refused from its length alone: the byte after it is
// never read, whether it is a digit that would complete the last pair or
// lies past the end of the allocation (which the address sanitizer reports).
TEST(HexText, OddViewIsNotReadPastItsEnd) {
    const std::string buffer = "abcd";
    EXPECT_EQ(DecodeHex(std::string_view(buffer.data(), 3)), std::nullopt);
    EXPECT_EQ(DecodeHex(std::string_view(buffer.data() + 1, 1)), std::nullopt);
    EXPECT_EQ(DecodeHex(std::string_view(buffer.data(), 2)), std::string("\xab"));

    const size_t sizes[] = {1, 3, 63};
    for (size_t n : sizes) {
        auto heap = std::make_unique<char[]>(n);
        for (size_t i = 0; i < n; ++i) heap[i] = 'f';
        EXPECT_EQ(DecodeHex(std::string_view(heap.get(), n)), std::nullopt) << n;
    }
}

}  // namespace
}  // namespace quillet::unicode
