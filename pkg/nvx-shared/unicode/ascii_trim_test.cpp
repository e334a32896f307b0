#include "pkg/nvx-shared/unicode/ascii_trim.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillet::unicode {
namespace {

TEST(AsciiTrim, TrimCharsTakesOnlyTheGivenBytesFromBothEnds) {
    struct Case {
        const char* text;
        const char* chars;
        const char* want;
    } cases[] = {
        {R"("\19.0.0\")", "\"\\", "19.0.0"},
        {R"("a"b")", "\"", R"(a"b)"},  // inside the text nothing is taken
        {"\n\nx\n", "\n", "x"},
        {"\"\"", "\"", ""},
        {"", "\"", ""},
        {"abc", "", "abc"},
        {" x ", "\"", " x "},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimChars(c.text, c.chars), c.want) << c.text;
}

TEST(AsciiTrim, TrimAsciiSpaceKeepsOtherUnicodeSpace) {
    EXPECT_EQ(TrimAsciiSpace(" \t\r\n\v\fa b\r\n"), "a b");
    EXPECT_EQ(TrimAsciiSpace("\u00a0x\u3000 "), "\u00a0x\u3000");
    EXPECT_EQ(TrimAsciiSpace("\xff \n"), "\xff");
    EXPECT_EQ(TrimAsciiSpace(" \r\n "), "");
    EXPECT_EQ(TrimAsciiSpace(std::string_view("\0 a\0 ", 5)), std::string("\0 a\0", 4));
}

// One end only; the other end's white space stays, and a text of white space
// alone trims to nothing from either side.
TEST(AsciiTrim, TrimOneEndOfAsciiSpace) {
    EXPECT_EQ(TrimLeftAsciiSpace(" \t a b \r\n"), "a b \r\n");
    EXPECT_EQ(TrimRightAsciiSpace(" \t a b \r\n"), " \t a b");
    EXPECT_EQ(TrimAsciiSpaceView("\v\fa\f\v"), "a");
    EXPECT_EQ(TrimLeftAsciiSpace(" \n"), "");
    EXPECT_EQ(TrimRightAsciiSpace(" \n"), "");
    EXPECT_EQ(TrimLeftAsciiSpace("\u00a0 x"), "\u00a0 x");
    EXPECT_EQ(TrimRightAsciiSpace("x \u3000"), "x \u3000");
}

// One end of a set of bytes: the other end stays, the bytes inside the text
// stay, and a text of those bytes alone trims to nothing from either side.
TEST(AsciiTrim, TrimOneEndOfChars) {
    struct Case {
        std::string_view text, chars, left, right;
    } cases[] = {
        {"//a/b//", "/", "a/b//", "//a/b"},
        {"\\/x\\", "/\\", "x\\", "\\/x"},
        {"\"\"C:\\", "\"", "C:\\", "\"\"C:\\"},
        {" \tv \t\r", " \t", "v \t\r", " \tv \t\r"},
        {" \tv \t\r", " \t\r", "v \t\r", " \tv"},
        {"///", "/", "", ""},
        {"", "/", "", ""},
        {"abc", "", "abc", "abc"},
        {"5000", "0", "5000", "5"},
        {std::string_view("\0x\0", 3), std::string_view("\0", 1), std::string_view("x\0", 2),
         std::string_view("\0x", 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimLeftChars(c.text, c.chars), c.left) << c.text;
        EXPECT_EQ(TrimRightChars(c.text, c.chars), c.right) << c.text;
    }
}

// At most a number of trailing bytes: a line's one closing CR.
TEST(AsciiTrim, TrimAtMostSomeBytesAtTheEnd) {
    struct Case {
        std::string_view text, chars;
        size_t most;
        std::string_view right;
    } cases[] = {
        {"v\r\r", "\r", 1, "v\r"}, {"v\r", "\r", 1, "v"},     {"v", "\r", 1, "v"},
        {"\r\r\r", "\r", 2, "\r"}, {"\r", "\r", 0, "\r"},     {"", "\r", 1, ""},
        {"v\n\r", "\r\n", 5, "v"}, {"\r\n", "\r\n", 1, "\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimRightChars(c.text, c.chars, c.most), c.right) << c.text << " " << c.most;
    }
}

}  // namespace
}  // namespace quillet::unicode
