/*
 * Tests the escape readers through ReadEscapes, EscapeAt, EscapeScan and the hex helpers. A table
 * of cases per kind gives a text, its expected reading or kNoReading, and optionally the offset
 * expected for each byte of the reading and its end. Check holds every reading to the rules the
 * header states: no longer than its text, and mapped from offset 0 to the text's end. Other tests
 * sweep every hex digit and the bytes next to them, cut each whole escape short by one byte, and
 * follow the scan's order.
 */
#include "pkg/nvx-shared/nvxlogger/escape_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/nvx-shared/unicode/hex_digit.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::nvxlogger {
namespace {

// One table row; `what` labels any failure message.
struct Case {
    const char* what;
    Escapes kind;
    std::string text;
    std::string want;  // the reading; none (kNoReading) when the text holds no escape
    // The offset in the text of each byte of the reading and of its end;
    // unchecked when empty.
    std::vector<size_t> at = {};
};

// A marker no case's reading equals, so the absent reading can be compared as a string.
const std::string kNoReading = "<no reading>";

std::string Utf8(char32_t rune) {
    std::string out;
    unicode::AppendRune(out, rune);
    return out;
}

// The reading's text, or kNoReading, for tests that check only the text.
std::string Read(std::string_view text, Escapes kind) {
    const std::optional<ReadText> r = ReadEscapes(text, kind);
    return r ? r->text : kNoReading;
}

void Check(const Case& c) {
    const std::optional<ReadText> r = ReadEscapes(c.text, c.kind);
    // An ASSERT here ends only this helper, so a wrong text skips the offset checks for this case
    // while the loop goes on to the next one.
    ASSERT_EQ(r ? r->text : kNoReading, c.want) << c.what;
    if (!r) return;
    EXPECT_LE(r->text.size(), c.text.size()) << c.what;
    // The reading's first byte and its end must map to the text's first byte and its end, whatever
    // the case lists.
    EXPECT_EQ(r->at[0], 0u) << c.what;
    EXPECT_EQ(r->at[r->text.size()], c.text.size()) << c.what;
    if (c.at.empty()) return;
    std::vector<size_t> at;
    // Collects size + 1 offsets, the last being the end's.
    for (size_t i = 0; i <= r->text.size(); ++i) at.push_back(r->at[i]);
    EXPECT_EQ(at, c.at) << c.what;
}

TEST(ReadEscapes, EachKind) {
    using E = Escapes;
    // The offset lists trace each escape's take: "\101\60\7x\0411" maps to 0, 4, 7, 9, 10, 14, 15,
    // since \101 takes four bytes, \60 three, \7 two, x one, and \041 four because a first digit
    // up to 3 allows three digits, leaving "1" at 14.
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
        {"a high half before the digits of a low half without \\u", E::Backslash, "\\ud83dxxdc00",
         kNoReading},
        // The escapes of other writers than JSON's.
        {"\\x escapes", E::Backslash, "a\\x41\\x2F\\x7e", "aA/~", {0, 1, 5, 9, 13}},
        {"\\x escapes of a UTF-8 character's bytes",
         E::Backslash,
         "caf\\xc3\\xa9!",
         "caf\xc3\xa9!",
         {0, 1, 2, 3, 3, 11, 12}},
        {"a \\x escape above 7F alone is U+0080 to U+00FF", E::Backslash,
         "caf\\xe9 \\xc3x \\xc3\\x41",
         "caf" + Utf8(0xE9) + " " + Utf8(0xC3) + "x " + Utf8(0xC3) + "A"},
        {"\\x without two hex digits, or NUL", E::Backslash, "\\x4g \\x4 \\x00 \\X41", kNoReading},
        {"\\U escapes", E::Backslash, "\\U0001F600\\U000000e9", Utf8(0x1F600) + Utf8(0xE9)},
        {"\\U above U+10FFFF, of a surrogate or without eight digits", E::Backslash,
         "\\U00110000 \\U0000D800 \\U0001F60", kNoReading},
        {"octal escapes of one to three digits",
         E::Backslash,
         "\\101\\60\\7x\\0411",
         "A0\ax!1",
         {0, 4, 7, 9, 10, 14, 15}},
        {"three octal digits only up to 0377", E::Backslash, "\\477", "'7"},
        {"octal escapes of a UTF-8 character's bytes", E::Backslash, "\\303\\251", Utf8(0xE9)},
        {"an octal NUL", E::Backslash, "\\0 \\00 \\000 \\8", kNoReading},
        {"a backslash before any other ASCII punctuation", E::Backslash,
         "\\#\\:\\=\\$\\`\\!\\~\\{\\@\\[", "#:=$`!~{@["},
        {"a backslash before a letter, a blank or a byte past ASCII", E::Backslash,
         "\\a\\q\\ \\z\\\xc3\xa9", kNoReading},
        {"JSON reads none of the others", E::Json, "\\x41 \\101 \\# \\U0001F600", kNoReading},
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
        {"names are not case-folded", E::Markup, "&LT;&Amp;&NBSP;&EURO;", kNoReading},
        {"named references of Latin-1 and the common ones", E::Markup,
         "&eacute;&uuml;&nbsp;&Eacute;&euro;&ndash;&rsquo;&hellip;&bull;&trade;",
         Utf8(0xE9) + Utf8(0xFC) + Utf8(0xA0) + Utf8(0xC9) + Utf8(0x20AC) + Utf8(0x2013) +
             Utf8(0x2019) + Utf8(0x2026) + Utf8(0x2022) + Utf8(0x2122)},
        {"the longest name", E::Markup, "&thetasym;", Utf8(0x3D1), {0, 0, 10}},
        {"unknown names, and names without a semicolon", E::Markup,
         "&eacutex; &eacute &thetasymx; &;", kNoReading},
        {"a reference of twelve bytes",
         E::Markup,
         "&#x0010FFFF;",
         Utf8(0x10FFFF),
         {0, 0, 0, 0, 12}},
        {"a reference of nine digits", E::Markup, "&#x00010FFFF;&#000000039;", kNoReading},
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
        {"a quote after a backslash is not doubled", E::DoubledQuotes, "a\\\"\" b\\\\''",
         "a\\\"\" b\\\\'"},
        // PowerShell's backtick escapes.
        {"the backtick escapes",
         E::Backtick,
         "`\"`'`$```a`b`e`f`n`r`t`v",
         "\"'$`\a\b\x1b\f\n\r\t\v",
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}},
        {"`u{H} of one to six digits", E::Backtick, "`u{e9}`u{1F600}", Utf8(0xE9) + Utf8(0x1F600)},
        {"a backtick before another byte, NUL or a bad `u", E::Backtick,
         "`0`x` `u{}`u{1234567}`u{110000}`u{e9", kNoReading},
        // A shell's single quote inside single quotes.
        {"both forms of a quote in single quotes",
         E::ShellQuotes,
         "'it'\\''s' 'a'\"'\"'b'",
         "'it's' 'a'b'",
         {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 17, 18, 19}},
        {"quotes that write no quote", E::ShellQuotes, "'a' '\\' '\"'\"", kNoReading},
    };
    // Every row runs, since a failed row stops only its own Check.
    for (const Case& c : cases) Check(c);
}

// Each hex digit of either case reads as its value in every escape that
// holds hex digits, and the bytes next to the digits ("/" ":" "@" "G" "`"
// "g") make no escape.
TEST(ReadEscapes, HexDigits) {
    for (char d : std::string("0123456789abcdefABCDEF")) {
        // v is the digit's value, checked against each escape's result below.
        const int v = unicode::HexDigit(d);
        const std::string digit(1, d);
        // The leading 'e' keeps every value nonzero and out of the surrogates: with 'F' it is
        // 0xEF.
        EXPECT_EQ(Read("\\u00e" + digit, Escapes::Backslash), Utf8(0xE0 + v)) << d;
        // In the top position the digit is worth v << 12; with 'D' that is 0xD0E0, still below the
        // surrogates at 0xD800.
        EXPECT_EQ(Read("\\u" + digit + "0e0", Escapes::Backslash), Utf8(0xE0 + (v << 12))) << d;
        EXPECT_EQ(Read("&#xe" + digit + ";", Escapes::Markup), Utf8(0xE0 + v)) << d;
        EXPECT_EQ(Read("%4" + digit, Escapes::Percent), std::string(1, char(0x40 + v))) << d;
        // The trailing 1 keeps "%01" from being a NUL, which is never read: for '0' the byte is
        // 0x01.
        EXPECT_EQ(Read("%" + digit + "1", Escapes::Percent), std::string(1, char(v * 16 + 1))) << d;
    }
    // The bytes on either side of each run of digits: "/" and ":" around 0-9, "@" and "G" around
    // A-F, "`" and "g" around a-f.
    for (char d : std::string("/:@G`g")) {
        const std::string digit(1, d);
        EXPECT_EQ(Read("\\u00e" + digit, Escapes::Backslash), kNoReading) << d;
        EXPECT_EQ(Read("\\u" + digit + "0e0", Escapes::Backslash), kNoReading) << d;
        EXPECT_EQ(Read("&#xe" + digit + ";", Escapes::Markup), kNoReading) << d;
        EXPECT_EQ(Read("%4" + digit, Escapes::Percent), kNoReading) << d;
        EXPECT_EQ(Read("%" + digit + "1", Escapes::Percent), kNoReading) << d;
    }
    EXPECT_EQ(HexUnit("x00fF", 1), 0xFF);
    // Only three digits follow offset 1, so the unit is -1.
    EXPECT_EQ(HexUnit("x00f", 1), -1);
    // An offset past the end gives -1 without reading a byte.
    EXPECT_EQ(HexUnit("x", 2), -1);
}

// An escape that the text holds only in part, its last byte cut off, is none:
// a reading never looks past the end of its text.
TEST(ReadEscapes, NeverPastTheText) {
    const std::pair<Escapes, std::string> whole[] = {
        {Escapes::Backslash, "\\u0041"},     {Escapes::Backslash, "\\ud83d\\ude00"},
        {Escapes::Backslash, "\\n"},         {Escapes::Markup, "&amp;"},
        {Escapes::Markup, "&#x41;"},         {Escapes::Percent, "%41"},
        {Escapes::DoubledQuotes, "''"},      {Escapes::Backslash, "\\x41"},
        {Escapes::Backslash, "\\U0001F600"}, {Escapes::Markup, "&eacute;"},
        {Escapes::Markup, "&#x0010FFFF;"},   {Escapes::Backtick, "`n"},
        {Escapes::Backtick, "`u{e9}"},       {Escapes::ShellQuotes, "'\\''"},
        {Escapes::ShellQuotes, "'\"'\"'"},
    };
    for (const auto& [kind, text] : whole) {
        ASSERT_NE(Read(text, kind), kNoReading) << "set-up: " << text;
        // The last byte dropped, leaving each escape one byte short of whole.
        const std::string_view cut(text.data(), text.size() - 1);
        // A surrogate pair cut short still holds its high half, alone.
        EXPECT_EQ(Read(cut, kind), kNoReading) << cut;
        // The reader itself, not only the scan, finds none at the start of the cut text.
        EXPECT_EQ(EscapeAt(cut, 0, kind).size, 0) << cut;
    }
    // An offset equal to the text's size is none.
    EXPECT_EQ(EscapeAt("ab", 2, Escapes::Backslash).size, 0);
}

// The scan finds each escape once, in order, each read from where the one
// before ends.
TEST(EscapeScan, FindsEscapesInOrder) {
    // Escapes at 1 (%41), 4 (+) and 8 (%2F); "%x" at 6 fails the scan's hex-digit test and is
    // passed over.
    const std::string text = "a%41+b%x%2F";
    EscapeScan scan(text, Escapes::Percent);
    std::vector<size_t> found;
    Escape e;
    // Each call resumes at the end of the escape just found, as ReadEscapes does.
    for (size_t at = scan.Next(0, e); at < text.size(); at = scan.Next(at + e.taken, e))
        found.push_back(at);
    EXPECT_EQ(found, (std::vector<size_t>{1, 4, 8}));
    // A scan from the end finds nothing and returns the size.
    EXPECT_EQ(scan.Next(text.size(), e), text.size());
}

}  // namespace
}  // namespace quillet::nvxlogger
