#include "pkg/nvx-shared/nvxlogger/whole_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillet::nvxlogger {
namespace {

using Bounds = std::vector<std::pair<size_t, size_t>>;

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
        {"nothing to widen", "abc", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Widened(c.text, c.runs), c.want) << c.what;
}

}  // namespace
}  // namespace quillet::nvxlogger
