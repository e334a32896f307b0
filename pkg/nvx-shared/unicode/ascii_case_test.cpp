#include "pkg/nvx-shared/unicode/ascii_case.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillet::unicode {
namespace {

// Every byte: only the 26 letters of each case change (and only they are letters); the bytes beside
// each range ("@", "[", "`", "{"), which a bit trick would fold too, and every byte above ASCII
// stay.
TEST(AsciiCase, EveryByte) {
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        char wantLower = c;
        char wantUpper = c;
        if (size_t at = upper.find(c); at != std::string::npos) wantLower = lower[at];
        if (size_t at = lower.find(c); at != std::string::npos) wantUpper = upper[at];
        EXPECT_EQ(AsciiLower(c), wantLower) << "byte " << b;
        EXPECT_EQ(AsciiUpper(c), wantUpper) << "byte " << b;
        const bool letter =
            lower.find(c) != std::string::npos || upper.find(c) != std::string::npos;
        EXPECT_EQ(AsciiLetter(c), letter) << "byte " << b;
        EXPECT_EQ(AsciiAlnum(c), letter || (b >= '0' && b <= '9')) << "byte " << b;
    }
}

TEST(AsciiCase, Texts) {
    struct Case {
        std::string_view in, lower, upper;
    };
    const Case cases[] = {
        {"", "", ""},
        {"Content-Length", "content-length", "CONTENT-LENGTH"},
        {"HKEY_Users\\x", "hkey_users\\x", "HKEY_USERS\\X"},
        {"@[`{", "@[`{", "@[`{"},
        // UTF-8 letters beyond ASCII keep their case.
        {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9"},
        {std::string_view("A\0b", 3), std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsciiLower(c.in), c.lower) << c.in;
        EXPECT_EQ(AsciiUpper(c.in), c.upper) << c.in;
    }
}

TEST(AsciiCase, EqualAndPrefixFold) {
    struct Case {
        std::string_view a, b;
        bool equal;   // AsciiEqualFold(a, b)
        bool prefix;  // AsciiHasPrefixFold(a, b)
    };
    const Case cases[] = {
        {"", "", true, true},
        {"abc", "", false, true},
        {"", "a", false, false},
        {"PowerShell.EXE", "powershell.exe", true, true},
        {"hkcu", "HKCU", true, true},
        {"HTTP://host/", "http://", false, true},
        {"http:/", "http://", false, false},
        {"ab", "abc", false, false},
        {"abd", "abc", false, false},
        // The neighbours of the letters are not letters of another case.
        {"@", "`", false, false},
        {"[", "{", false, false},
        {"^", "~", false, false},
        // Nor are the letters above ASCII: "É" and "é" differ.
        {"\xC3\x89", "\xC3\xA9", false, false},
        {"\xC0", "\xE0", false, false},
        {"\xC3\x89X", "\xC3\x89x", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsciiEqualFold(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(AsciiEqualFold(c.b, c.a), c.equal) << c.b << " / " << c.a;
        EXPECT_EQ(AsciiHasPrefixFold(c.a, c.b), c.prefix) << c.a << " / " << c.b;
    }
}

static_assert(AsciiEqualFold("WHERE", "where") && AsciiHasPrefixFold("<HTML>", "<html"),
              "the comparisons hold in constant expressions");

}  // namespace
}  // namespace quillet::unicode
