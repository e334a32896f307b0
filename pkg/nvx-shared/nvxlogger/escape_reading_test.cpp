#include "pkg/nvx-shared/nvxlogger/escape_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/nvx-shared/unicode/hex_digit.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::nvxlogger {
namespace {

struct Case {
    const char* what;
    Escapes kind;
    std::string text;
    std::string want;  // the reading; none (kNoReading) when the text holds no escape
    // The offset in the text of each byte of the reading and of its end;
    // unchecked when empty.
    std::vector<size_t> at = {};
};

const std::string kNoReading = "<no reading>";

std::string Utf8(char32_t rune) {
    std::string out;
    unicode::AppendRune(out, rune);
    return out;
}

std::string Read(std::string_view text, Escapes kind) {
    const std::optional<ReadText> r = ReadEscapes(text, kind);
    return r ? r->text : kNoReading;
}

void Check(const Case& c) {
    const std::optional<ReadText> r = ReadEscapes(c.text, c.kind);
    ASSERT_EQ(r ? r->text : kNoReading, c.want) << c.what;
    if (!r) return;
    EXPECT_LE(r->text.size(), c.text.size()) << c.what;
    EXPECT_EQ(r->at[0], 0u) << c.what;
    EXPECT_EQ(r->at[r->text.size()], c.text.size()) << c.what;
    if (c.at.empty()) return;
    std::vector<size_t> at;
    for (size_t i = 0; i <= r->text.size(); ++i) at.push_back(r->at[i]);
    EXPECT_EQ(at, c.at) << c.what;
}

TEST(ReadEscapes, EachKind) {
    using E = Escapes;
    const Case cases[] = {
        // Backslash escapes.
        {"the two-byte escapes", E::Backslash, "\\\"\\\\\\/\\'\\b\\f\\n\\r\\t", "\"\\/'\b\f\n\r\t"},
        {"a \\u escape of one byte", E::Backslash, "a\\u0041b", "aAb", {0, 1, 7, 8}},
        {"every byte of a character stands for its escape",
         E::Backslash,
         "a\\u00fcb",
         "a\xc3\xbc"
         "b",
         {0, 1, 1, 7, 8}},
        {"a pair of escapes",
         E::Backslash,
         "\\ud83d\\ude00!",
         "\xf0\x9f\x98\x80!",
         {0, 0, 0, 0, 12, 13}},
        {"an escaped backslash starts no escape",
         E::Backslash,
         "\\\\u0041",
         "\\u0041",
         {0, 2, 3, 4, 5, 6, 7}},
        {"mixed escapes", E::Backslash, "\\u0027x\\\"y\\u0027", "'x\"y'"},
        {"a backslash before another byte", E::Backslash, "C:\\Users\\x", kNoReading},
        {"a backslash at the end", E::Backslash, "a\\", kNoReading},
        {"\\u with three digits at the end", E::Backslash, "a\\u004", kNoReading},
        {"\\u with a blank among its digits", E::Backslash, "\\u00 41", kNoReading},
        {"\\u with a sign", E::Backslash, "\\u+041", kNoReading},
        {"U+0000 is not read", E::Backslash, "a\\u0000b", kNoReading},
        {"JSON has no \\'", E::Json, "it\\'s", kNoReading},
        {"JSON's own escapes", E::Json, "\\\"\\/\\u00e9\\n", "\"/\xc3\xa9\n"},
        // Surrogates: only a high half followed by a low half is a pair.
        {"U+D7FF is no surrogate", E::Backslash, "\\uD7FF\\uDC00", Utf8(0xD7FF) + "\\uDC00"},
        {"U+D800 begins the high halves", E::Backslash, "\\uD800\\uDC00", Utf8(0x10000)},
        {"U+DBFF ends the high halves", E::Backslash, "\\uDBFF\\uDFFF", Utf8(0x10FFFF)},
        {"U+DC00 is no high half", E::Backslash, "\\uDC00\\uDC00", kNoReading},
        {"U+DBFF is no low half", E::Backslash, "\\uD800\\uDBFF", kNoReading},
        {"U+DC00 begins the low halves", E::Backslash, "\\udbff\\udc00", Utf8(0x10FC00)},
        {"U+E000 is no low half", E::Backslash, "\\uD800\\uE000", "\\uD800" + Utf8(0xE000)},
        {"U+DFFF is a lone low half", E::Backslash, "x\\uDFFF", kNoReading},
        {"a high half before no escape", E::Backslash, "\\uD83Dx\\u0041", "\\uD83DxA"},
        {"a high half before an escaped backslash", E::Backslash, "\\uD83D\\\\uDE00",
         "\\uD83D\\uDE00"},
        // XML's and HTML's.
        {"the predefined entities",
         E::Markup,
         "&lt;&gt;&amp;&quot;&apos;",
         "<>&\"'",
         {0, 4, 8, 13, 19, 25}},
        {"character references", E::Markup, "&#39;&#x27;&#X27;&#233;&#x1F600;",
         "'''\xc3\xa9\xf0\x9f\x98\x80"},
        {"eight digits at most", E::Markup, "&#00000039;&#x0000000027;", "'&#x0000000027;"},
        {"U+10FFFF is the last", E::Markup, "&#x10FFFF;&#x110000;", Utf8(0x10FFFF) + "&#x110000;"},
        {"no surrogate nor U+0000", E::Markup, "&#xD800;&#xDFFF;&#0;&#x0;", kNoReading},
        {"references without digits or a semicolon", E::Markup, "&#;&#x;&#39&amp &#3a;",
         kNoReading},
        {"names are not case-folded", E::Markup, "&LT;&Amp;&nbsp;", kNoReading},
        {"an ampersand read is not read again", E::Markup, "&amp;quot;", "&quot;"},
        // A URL's.
        {"percent escapes of either case", E::Percent, "%41%2f%2F", "A//", {0, 3, 6, 9}},
        {"a plus for a blank", E::Percent, "a+b", "a b", {0, 1, 2, 3}},
        {"a percent sign before no two hex digits", E::Percent, "100%%41 %G1 %4", "100%A %G1 %4"},
        {"no NUL byte", E::Percent, "%00", kNoReading},
        {"bytes of a character, each its own escape", E::Percent, "%C3%BC", "\xc3\xbc", {0, 3, 6}},
        // Doubled quotes.
        {"doubled quotes of either kind",
         E::DoubledQuotes,
         "it''s \"\"x\"\"",
         "it's \"x\"",
         {0, 1, 2, 4, 5, 6, 8, 9, 11}},
        {"three quotes are a doubled one and one", E::DoubledQuotes, "'''", "''"},
        {"quotes of two kinds are not doubled", E::DoubledQuotes, "'\"'", kNoReading},
        {"doubled quotes written as JSON escapes", E::BackslashDoubledQuotes,
         "it\\'\\'s \\\"\\\"x\\u0022\"", "it's \"x\""},
        {"and the other escapes", E::BackslashDoubledQuotes, "a\\u0041\\n''", "aA\n'"},
        {"a quote escaped once is one quote", E::BackslashDoubledQuotes, "\\\"x", "\"x"},
    };
    for (const Case& c : cases) Check(c);
}

// Each hex digit of either case reads as its value in every escape that
// holds hex digits, and the bytes next to the digits ("/" ":" "@" "G" "`"
// "g") make no escape.
TEST(ReadEscapes, HexDigits) {
    for (char d : std::string("0123456789abcdefABCDEF")) {
        const int v = unicode::HexDigit(d);
        const std::string digit(1, d);
        EXPECT_EQ(Read("\\u00e" + digit, Escapes::Backslash), Utf8(0xE0 + v)) << d;
        EXPECT_EQ(Read("\\u" + digit + "0e0", Escapes::Backslash), Utf8(0xE0 + (v << 12))) << d;
        EXPECT_EQ(Read("&#xe" + digit + ";", Escapes::Markup), Utf8(0xE0 + v)) << d;
        EXPECT_EQ(Read("%4" + digit, Escapes::Percent), std::string(1, char(0x40 + v))) << d;
        EXPECT_EQ(Read("%" + digit + "1", Escapes::Percent), std::string(1, char(v * 16 + 1))) << d;
    }
    for (char d : std::string("/:@G`g")) {
        const std::string digit(1, d);
        EXPECT_EQ(Read("\\u00e" + digit, Escapes::Backslash), kNoReading) << d;
        EXPECT_EQ(Read("\\u" + digit + "0e0", Escapes::Backslash), kNoReading) << d;
        EXPECT_EQ(Read("&#xe" + digit + ";", Escapes::Markup), kNoReading) << d;
        EXPECT_EQ(Read("%4" + digit, Escapes::Percent), kNoReading) << d;
        EXPECT_EQ(Read("%" + digit + "1", Escapes::Percent), kNoReading) << d;
    }
    EXPECT_EQ(HexUnit("x00fF", 1), 0xFF);
    EXPECT_EQ(HexUnit("x00f", 1), -1);
    EXPECT_EQ(HexUnit("x", 2), -1);
}

// An escape that the text holds only in part, its last byte cut off, is none:
// a reading never looks past the end of its text.
TEST(ReadEscapes, NeverPastTheText) {
    const std::pair<Escapes, std::string> whole[] = {
        {Escapes::Backslash, "\\u0041"},
        {Escapes::Backslash, "\\ud83d\\ude00"},
        {Escapes::Backslash, "\\n"},
        {Escapes::Markup, "&amp;"},
        {Escapes::Markup, "&#x41;"},
        {Escapes::Percent, "%41"},
        {Escapes::DoubledQuotes, "''"},
        {Escapes::BackslashDoubledQuotes, "''"},
        {Escapes::BackslashDoubledQuotes, "'\\u0027"},
    };
    for (const auto& [kind, text] : whole) {
        ASSERT_NE(Read(text, kind), kNoReading) << "set-up: " << text;
        const std::string_view cut(text.data(), text.size() - 1);
        // A surrogate pair cut short still holds its high half, alone.
        EXPECT_EQ(Read(cut, kind), kNoReading) << cut;
        EXPECT_EQ(EscapeAt(cut, 0, kind).size, 0) << cut;
    }
    EXPECT_EQ(EscapeAt("ab", 2, Escapes::Backslash).size, 0);
}

// The scan finds each escape once, in order, each read from where the one
// before ends.
TEST(EscapeScan, FindsEscapesInOrder) {
    const std::string text = "a%41+b%x%2F";
    EscapeScan scan(text, Escapes::Percent);
    std::vector<size_t> found;
    Escape e;
    for (size_t at = scan.Next(0, e); at < text.size(); at = scan.Next(at + e.taken, e))
        found.push_back(at);
    EXPECT_EQ(found, (std::vector<size_t>{1, 4, 8}));
    EXPECT_EQ(scan.Next(text.size(), e), text.size());
}

}  // namespace
}  // namespace quillet::nvxlogger
