#include "pkg/nvx-shared/nvxlogger/text_search.h"

#include <gtest/gtest.h>

#include <random>

namespace quillet::nvxlogger {
namespace {

using Runs = std::vector<std::pair<size_t, size_t>>;

Runs Pairs(const std::vector<TextSearch::Run>& runs) {
    Runs out;
    for (const auto& r : runs) out.emplace_back(r.begin, r.end);
    return out;
}

// The runs as one find per text over the whole text gives them.
Runs NaiveRuns(const std::vector<std::string>& texts, std::string_view text) {
    std::vector<bool> cover(text.size(), false);
    for (const auto& t : texts) {
        if (t.empty()) continue;
        for (size_t i = text.find(t); i != std::string_view::npos; i = text.find(t, i + 1))
            for (size_t k = i; k < i + t.size(); ++k) cover[k] = true;
    }
    Runs out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!cover[i]) continue;
        if (!out.empty() && out.back().second == i)
            out.back().second = i + 1;
        else
            out.emplace_back(i, i + 1);
    }
    return out;
}

TEST(TextSearch, RunsOfEveryOccurrence) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::string text;
        Runs want;
    };
    // "a" followed by each of 13 bytes: more edges than a short list holds.
    std::vector<std::string> many;
    for (char c : std::string("0123456789ABZ")) many.push_back(std::string("a") + c);
    const Case cases[] = {
        {"every occurrence", {"pw"}, "pw x pw", {{0, 2}, {5, 7}}},
        {"overlapping occurrences of one text", {"aa"}, "baaab", {{1, 4}}},
        {"adjacent occurrences make one run", {"ab", "cd"}, "xabcdy", {{1, 5}}},
        {"overlapping texts", {"abc", "cde"}, "abcde", {{0, 5}}},
        {"texts that are prefixes of one another", {"ab", "abcd"}, "abc abcd", {{0, 2}, {4, 8}}},
        {"a text inside another", {"abcd", "bc"}, "abc", {{1, 3}}},
        {"a text that ends another", {"cd", "abcd"}, "xabcd", {{1, 5}}},
        // After "abc" fails at "d", the search goes on from "bc".
        {"a mismatch inside a longer text", {"abce", "bcd"}, "abcd", {{1, 4}}},
        {"a mismatch deep in a repeated prefix", {"aab"}, "aaaab", {{2, 5}}},
        {"forms that differ only by hex case", {"%2F", "%2f"}, "a%2fb%2Fc%2g", {{1, 4}, {5, 8}}},
        {"a text given twice", {"k9", "k9"}, "k9k", {{0, 2}}},
        {"bytes outside ASCII and NUL",
         {"p\xc3\xa4ss", std::string("n\0l", 3)},
         std::string("xp\xc3\xa4ss n\0l p\xc3\xa5ss", 16),
         {{1, 6}, {7, 10}}},
        {"a text longer than the searched one", {"longer"}, "long", {}},
        {"a state with many edges", many, "a5 aZ aC a0 a", {{0, 2}, {3, 5}, {9, 11}}},
        {"the empty text is left out", {"", "x"}, "axb", {{1, 2}}},
        {"nothing to find", {}, "anything", {}},
        {"only the empty text", {""}, "anything", {}},
        {"an empty searched text", {"a"}, "", {}},
    };
    for (const auto& c : cases) {
        const TextSearch search(c.texts);
        EXPECT_EQ(Pairs(search.Runs(c.text)), c.want) << c.name;
        EXPECT_EQ(NaiveRuns(c.texts, c.text), c.want) << c.name << " (the table itself)";
    }
    EXPECT_TRUE(TextSearch({""}).empty());
    EXPECT_TRUE(TextSearch().empty());
    EXPECT_FALSE(TextSearch({"x"}).empty());
}

// Each offset where texts end is reported once, with the longest of them.
TEST(TextSearch, EachEndWithItsLongestText) {
    const TextSearch search({"c", "bc", "abc", "cd"});
    std::vector<std::pair<size_t, size_t>> ends;
    search.ForEachEnd("abcdc", [&](size_t end, size_t length) { ends.emplace_back(end, length); });
    EXPECT_EQ(ends, (Runs{{3, 3}, {4, 2}, {5, 1}}));
}

TEST(TextSearch, KeepDecidesWhichOccurrencesCount) {
    const TextSearch search({"ab", "b"});
    // Only occurrences that start at an odd offset count; the "b" at 1 ends
    // where "ab" does, so only "ab" is asked of.
    const auto runs = search.Runs("ab b ab", [](size_t begin, size_t) { return begin % 2 == 1; });
    EXPECT_EQ(Pairs(runs), (Runs{{3, 4}, {5, 7}}));
}

// Random small texts over a small alphabet, where texts overlap, nest and
// share prefixes and suffixes all the time, against one find per text.
TEST(TextSearch, AgreesWithOneFindPerText) {
    std::mt19937 rng(12345);
    auto word = [&](size_t maxLength) {
        std::string w(1 + rng() % maxLength, 'a');
        for (char& ch : w) ch = static_cast<char>('a' + rng() % 3);
        return w;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> texts;
        const size_t count = 1 + rng() % 6;
        for (size_t k = 0; k < count; ++k) texts.push_back(word(5));
        const std::string text = word(80);
        ASSERT_EQ(Pairs(TextSearch(texts).Runs(text)), NaiveRuns(texts, text))
            << "round " << round << ": " << text;
    }
}

}  // namespace
}  // namespace quillet::nvxlogger
