/*
 * Checks that UTF-8 and UTF-16 convert into each other without loss, and that invalid input in
 * either direction becomes U+FFFD.
 */
#include "pkg/platform/utf16.h"

#include <gtest/gtest.h>

namespace quillet::platform {
namespace {

TEST(Utf16, RoundTripAndInvalidInput) {
    std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::u16string u = Utf8ToUtf16(s);
    EXPECT_EQ(u, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(u), s);
    // Each invalid unit, a stray byte or an unpaired surrogate, becomes one U+FFFD, and the
    // characters around it stay.
    EXPECT_EQ(Utf8ToUtf16("x\xFFy"), (std::u16string{u'x', 0xFFFD, u'y'}));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'z'}), "\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace quillet::platform
