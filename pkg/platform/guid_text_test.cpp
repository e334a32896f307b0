/*
 * Checks GuidText and GuidBytes. The tests cover formatting in both byte orders and both letter
 * cases, zero-filling of short input and cutting of long input, round trips of each order, and
 * refusal of malformed texts.
 */
#include "pkg/platform/guid_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::platform {
namespace {

// The length is given explicitly because the data starts with a NUL byte. Byte i is 0x11 times i,
// so every pair in the text shows which byte it came from.
const std::string kBytes("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);

TEST(GuidText, BothOrdersBothCases) {
    EXPECT_EQ(GuidText(kBytes, GuidOrder::InOrder), "00112233-4455-6677-8899-aabbccddeeff");
    // Mixed: bytes 3, 2, 1, 0 give "33221100", and the last two groups stay in order.
    EXPECT_EQ(GuidText(kBytes, GuidOrder::Mixed), "33221100-5544-7766-8899-aabbccddeeff");
    EXPECT_EQ(GuidText(kBytes, GuidOrder::Mixed, unicode::HexCase::Upper),
              "33221100-5544-7766-8899-AABBCCDDEEFF");
    // Short input reads as zeros, longer input is cut.
    EXPECT_EQ(GuidText("\x01", GuidOrder::InOrder), "01000000-0000-0000-0000-000000000000");
    // A 17th byte leaves the text unchanged.
    EXPECT_EQ(GuidText(kBytes + "\x01", GuidOrder::InOrder), GuidText(kBytes, GuidOrder::InOrder));
}

TEST(GuidText, ReadsBackWhatItWrites) {
    for (GuidOrder order : {GuidOrder::InOrder, GuidOrder::Mixed}) {
        // Each text is read back with the same order that wrote it; the upper-case form must give
        // the same bytes.
        EXPECT_EQ(GuidBytes(GuidText(kBytes, order), order), kBytes);
        EXPECT_EQ(GuidBytes(GuidText(kBytes, order, unicode::HexCase::Upper), order), kBytes);
    }
}

TEST(GuidText, RefusesOtherTexts) {
    // The last two texts are both 36 characters long. They fail for other reasons: "{" is not a
    // hex digit, and a digit stands where the first hyphen must be.
    const char* cases[] = {
        "",
        "00112233-4455-6677-8899-aabbccddeef",    // short
        "00112233-4455-6677-8899-aabbccddeeff0",  // long
        "00112233-4455-6677-8899_aabbccddeeff",   // not a hyphen
        "0011223-34455-6677-8899-aabbccddeeff",   // hyphen misplaced
        "00112233-4455-6677-8899-aabbccddeefg",   // not a digit
        "{0112233-4455-6677-8899-aabbccddeef}",
        "00112233445566778899aabbccddeeff----",
    };
    // The empty text fails the length check before any character is read.
    for (const char* text : cases)
        EXPECT_EQ(GuidBytes(text, GuidOrder::InOrder), std::nullopt) << text;
}

}  // namespace
}  // namespace quillet::platform
