#include "pkg/nvx-shared/nvxlogger/whole_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillet::nvxlogger {
namespace {

using Bounds = std::vector<std::pair<size_t, size_t>>;

// Converts pairs to TextSearch::Run and back so that EXPECT_EQ can compare and print plain pairs;
// it passes no widening, so every case here runs with escapes widened too.
Bounds Widened(std::string_view text, const Bounds& runs) {
    std::vector<TextSearch::Run> in;
    for (const auto& [begin, end] : runs) in.push_back({begin, end});
    Bounds out;
    for (const TextSearch::Run& r : WholeCharacterRuns(text, in)) out.emplace_back(r.begin, r.end);
    return out;
}

TEST(WholeCharacterRuns, WidensToWholeCharactersAndEscapes) {
    struct Case {
        const char* what;
        std::string text;
        Bounds runs;
        Bounds want;
    };
    const Case cases[] = {
        {"ASCII stays", "abc", {{1, 2}}, {{1, 2}}},
        {"begins inside a UTF-8 character", "\xc4\x81x", {{1, 3}}, {{0, 3}}},
        {"ends inside a UTF-8 character", "x\xf0\x9f\x98\x80y", {{0, 2}}, {{0, 5}}},
        {"begins at the last byte of a four-byte character",
         "x\xf0\x9f\x98\x80",
         {{4, 5}},
         {{1, 5}}},
        {"the count of backslashes stops at the run before",
         "\\\\u0041",
         {{0, 1}, {3, 4}},
         {{0, 7}}},
        {"inside one escape", "a\\u00fcb", {{3, 5}}, {{1, 7}}},
        {"begins at the low escape of a pair", "\\ud83d\\ude00x", {{6, 13}}, {{0, 13}}},
        {"ends after the high escape of a pair", "a\\uD83D\\uDE00", {{0, 7}}, {{0, 13}}},
        {"ends inside the high escape of a pair", "\\ud83d\\ude00", {{2, 4}}, {{0, 12}}},
        {"a lone high escape is one character", "\\ud83dx", {{2, 3}}, {{0, 6}}},
        {"an escaped backslash starts no escape", "\\\\ud83d", {{3, 7}}, {{3, 7}}},
        {"an escape after an escaped backslash", "\\\\\\u00fc", {{4, 5}}, {{2, 8}}},
        {"bytes that no sequence holds", "\x80x\xc3", {{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}},
        {"begins after the backslash of an escape", "a\\nb", {{2, 4}}, {{1, 4}}},
        {"ends after an escape", "\"a\\\"\"", {{1, 4}}, {{1, 4}}},
        {"ends at the backslash of an escape", "\"a\\\"", {{1, 3}}, {{1, 4}}},
        {"an escaped backslash before a letter", "\\\\nb", {{2, 4}}, {{2, 4}}},
        {"a backslash before no escape letter", "C:\\Users", {{3, 8}}, {{3, 8}}},
        {"runs that meet are joined", "\\u00fc", {{1, 2}, {4, 5}}, {{0, 6}}},
        {"runs that touch are joined", "abcd", {{0, 2}, {2, 4}}, {{0, 4}}},
        {"nothing to widen", "abc", {}, {}},
        // JSON's "\/" and a C-like "\'" are escapes of two bytes.
        {"ends at the backslash of an escaped slash", "a\\/b", {{0, 2}}, {{0, 3}}},
        {"begins after the backslash of an escaped slash", "a\\/b", {{2, 4}}, {{1, 4}}},
        {"ends at the backslash of an escaped quote", "it\\'s", {{0, 3}}, {{0, 4}}},
        // Surrogates: a high half (U+D800 to U+DBFF) and a low half (U+DC00 to
        // U+DFFF) after it are one character; any other escape is one of its own.
        {"U+D7FF is no high half", "\\uD7FF\\uDC00", {{2, 3}}, {{0, 6}}},
        {"U+D800 is a high half", "\\uD800\\uDC00", {{2, 3}}, {{0, 12}}},
        {"U+DBFF is a high half", "\\uDBFF\\uDFFF", {{2, 3}}, {{0, 12}}},
        {"U+DC00 is no high half", "\\uDC00\\uDC00", {{2, 3}}, {{0, 6}}},
        {"U+DBFF is no low half", "\\uD800\\uDBFF", {{2, 3}}, {{0, 6}}},
        {"U+E000 is no low half", "\\uD800\\uE000", {{2, 3}}, {{0, 6}}},
        {"the low half of U+D7FF", "\\uD7FF\\uDC00", {{8, 9}}, {{6, 12}}},
        {"U+DC00 is a low half", "\\uDBFF\\uDC00", {{8, 9}}, {{0, 12}}},
        {"U+DFFF is a low half", "\\uD800\\uDFFF", {{8, 9}}, {{0, 12}}},
        {"the escape after U+E000", "\\uD800\\uE000", {{8, 9}}, {{6, 12}}},
        {"after a lone low half", "\\uDC00\\uDC00", {{8, 9}}, {{6, 12}}},
        // Percent escapes and character references are whole too.
        {"inside a percent escape", "a%2Fb", {{2, 3}}, {{1, 4}}},
        {"ends at a percent sign", "a%2fb", {{0, 2}}, {{0, 4}}},
        {"a percent sign before no hex digits", "a%2Gb", {{2, 3}}, {{2, 3}}},
        {"a plus stays", "a+b", {{1, 2}}, {{1, 2}}},
        {"inside an entity", "x&amp;y", {{2, 4}}, {{1, 6}}},
        {"ends at an ampersand", "x&quot;y", {{0, 2}}, {{0, 7}}},
        {"inside a character reference", "&#233;x", {{3, 7}}, {{0, 7}}},
        {"an unknown entity", "&nbspx;x", {{1, 3}}, {{1, 3}}},
        {"inside a named reference", "x&eacute;y", {{3, 4}}, {{1, 9}}},
        {"at the end of a twelve-byte reference", "ab&#x0010FFFF;", {{13, 14}}, {{2, 14}}},
        // The escapes of other writers than JSON's.
        {"inside a \\x escape", "a\\x41b", {{3, 4}}, {{1, 5}}},
        {"ends at the backslash of a \\x escape", "a\\x41b", {{0, 2}}, {{0, 5}}},
        {"inside the first of the \\x escapes of a character", "\\xc3\\xa9", {{0, 2}}, {{0, 8}}},
        {"inside a \\U escape", "\\U0001F600x", {{9, 10}}, {{0, 10}}},
        {"inside an octal escape", "a\\101b", {{4, 5}}, {{1, 5}}},
        {"ends at a backslash before punctuation", "a\\#b", {{0, 2}}, {{0, 3}}},
        {"ends at a backtick escape", "a`\"b", {{0, 2}}, {{0, 3}}},
        {"inside a backtick's `u{H}", "`u{1F600}x", {{4, 5}}, {{0, 9}}},
        {"ends inside a shell's quote in quotes", "'a'\\''b'", {{1, 4}}, {{1, 6}}},
        {"a doubled quote is no escape here", "'a''b'", {{1, 3}}, {{1, 3}}},
    };
    // Each case's name goes into the failure message, since the loop alone would not tell which
    // row failed.
    for (const Case& c : cases) EXPECT_EQ(Widened(c.text, c.runs), c.want) << c.what;
}

// A \u escape holds four hex digits of either case; the bytes next to them
// ("/" ":" "@" "G" "`" "g") end no escape.
TEST(WholeCharacterRuns, HexDigitsOfAnEscape) {
    for (char d : std::string("0123456789abcdefABCDEF")) {
        const std::string text = std::string("\\u00e") + d;
        EXPECT_EQ(Widened(text, {{2, 3}}), (Bounds{{0, 6}})) << text;
        const std::string first = std::string("\\u") + d + "0e0";
        EXPECT_EQ(Widened(first, {{5, 6}}), (Bounds{{0, 6}})) << first;
    }
    // Each of these bytes sits just outside a digit range ('/' before '0', ':' after '9', and so
    // on), so the escape fails to read and the run must come back as it was given, with no other
    // reading widening it.
    for (char d : std::string("/:@G`g")) {
        const std::string text = std::string("\\u00e") + d;
        EXPECT_EQ(Widened(text, {{2, 3}}), (Bounds{{2, 3}})) << text;
        const std::string first = std::string("\\u") + d + "0e0";
        EXPECT_EQ(Widened(first, {{5, 6}}), (Bounds{{5, 6}})) << first;
    }
}

}  // namespace
}  // namespace quillet::nvxlogger
