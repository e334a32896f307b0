#include "pkg/nvx-shared/unicode/hex_digit.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::unicode {
namespace {

// Every byte: the digits of both cases have their values, the neighbours of
// each range and every byte above ASCII are not digits.
TEST(HexDigit, EveryByte) {
    const std::string lower = "0123456789abcdef";
    const std::string upper = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        int want = -1;
        if (size_t at = lower.find(c); at != std::string::npos) want = static_cast<int>(at);
        if (size_t at = upper.find(c); at != std::string::npos) want = static_cast<int>(at);
        EXPECT_EQ(HexDigit(c), want) << "byte " << b;
    }
}

}  // namespace
}  // namespace quillet::unicode
