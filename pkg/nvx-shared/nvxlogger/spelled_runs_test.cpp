#include "pkg/nvx-shared/nvxlogger/spelled_runs.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillet::nvxlogger {
namespace {

using Bounds = std::vector<std::pair<size_t, size_t>>;

Bounds Spelled(std::string_view text, const std::vector<std::string>& texts,
               const ReadText* json = nullptr) {
    Bounds out;
    for (const auto& r : SpelledRuns(text, TextSearch(texts), json))
        out.emplace_back(r.begin, r.end);
    return out;
}

// A reading is searched only around its escapes, as far on either side as
// the longest text reaches: a secret with its one escape first or last is
// found however long the text around it is, and so is each of many.
TEST(SpelledRuns, AroundEveryEscape) {
    const std::string pad(40, '-');
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        std::string text;
        Bounds want;
    };
    const Case cases[] = {
        {"the escape last", {"abcdefgh"}, pad + "abcdefg\\u0068" + pad, {{40, 53}}},
        {"the escape first", {"abcdefgh"}, pad + "\\u0061bcdefgh" + pad, {{40, 53}}},
        {"two escapes", {"abcdefgh"}, pad + "a%62cdefg%68" + pad, {{40, 52}}},
        {"a character of two escapes last",
         {"abcdefg\xc3\xa9"},
         pad + "abcdefg%C3%A9" + pad,
         {{40, 53}}},
        {"a character of two escapes first",
         {"\xc3\xa9"
          "abcdefg"},
         pad + "%C3%A9abcdefg" + pad,
         {{40, 53}}},
        {"a shorter text beside", {"abcdefgh", "x"}, pad + "abcdefg&#104;" + pad, {{40, 53}}},
        {"the escape first and last of a character",
         {"\xc3\xa9t\xc3\xa9"},
         "-\\u00e9t\xc3\xa9-",
         {{1, 10}}},
        {"as it stands", {"abc"}, pad + "abc" + pad, {{40, 43}}},
        {"an escape outside", {"abc"}, "abc\\u0064", {{0, 3}}},
        {"a reading that spells nothing", {"abc"}, "a\\u0062d", {}},
        {"nothing to find", {}, "a\\u0062c", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Spelled(c.text, c.texts), c.want) << c.what;

    std::string many;
    Bounds want;
    for (int i = 0; i < 50; ++i) {
        many += pad;
        want.emplace_back(many.size(), many.size() + 10);
        many += "ab\\u0063de";
    }
    EXPECT_EQ(Spelled(many, {"abcde"}), want);
}

// The readings of a JSON document's own reading, given by its caller: the
// document's strings hold text that another writer escaped.
TEST(SpelledRuns, ReadingsOfAJsonDocumentsReading) {
    const std::string doc = "{\"f\":\"x=\\\\u0027a\\\\u0027 y=&amp;b&#39;\"}";
    const std::optional<ReadText> read = ReadEscapes(doc, Escapes::Json);
    ASSERT_TRUE(read) << "set-up";
    ASSERT_EQ(read->text, "{\"f\":\"x=\\u0027a\\u0027 y=&amp;b&#39;\"}") << "set-up";
    EXPECT_EQ(Spelled(doc, {"'a'", "&b'"}, &*read), (Bounds{{8, 23}, {26, 37}}));
}

// The readings of readings: a writer's escapes inside another's, up to three
// readings deep in any order, the same kind again too; a reading that the
// fourth would read is not read.
TEST(SpelledRuns, ReadingsOfReadings) {
    struct Case {
        const char* what;
        std::string secret;
        std::string text;
        Bounds want;
    };
    const Case cases[] = {
        {"a URL's escapes inside an XML attribute",
         "p\xc3\xa4ss&w%rd",
         "v=\"p%C3%A4ss&amp;w%25rd\"",
         {{3, 23}}},
        {"JSON's escapes inside a URL",
         "\xc3\xbc"
         "ber",
         "?q=%5Cu00fcber&x",
         {{3, 14}}},
        {"a JSON text's escapes inside an XML attribute",
         "a\"b",
         "<x v=\"a\\&quot;b\"/>",
         {{6, 15}}},
        {"a quote written as a backslash escape and doubled", "it's", "'it'\\u0027s'", {{1, 11}}},
        {"both quotes written as backslash escapes", "it's", "it\\'\\'s", {{0, 7}}},
        {"a JSON text's escapes inside a JSON string", "a\"b", "\"a\\\\\\\"b\"", {{1, 7}}},
        {"an XML text's escapes inside an XML attribute", "x\"y", "x&amp;quot;y", {{0, 12}}},
        {"a URL escaped twice", "a b", "a%2520b", {{0, 7}}},
        {"three readings", "a&b", "x=a%5Cu0026amp;b", {{2, 16}}},
        {"a fourth reading is not read", "a&b", "x=a%255Cu0026amp;b", {}},
        // Other writers' escapes.
        {"C's \\x bytes of a character", "caf\xc3\xa9", "s=\"caf\\xc3\\xa9\"", {{3, 14}}},
        {"Python's \\x of U+00E9", "caf\xc3\xa9", "s='caf\\xe9'", {{3, 10}}},
        {"bash's octal bytes", "caf\xc3\xa9", "$'caf\\303\\251'", {{2, 13}}},
        {"\\U", "\xf0\x9f\x98\x80!", "\"\\U0001F600!\"", {{1, 12}}},
        {"Java properties' backslashes", "a:b=c#", "k=a\\:b\\=c\\#", {{2, 11}}},
        {"a shell's \\$ and \\`", "$x`y", "\"\\$x\\`y\"", {{1, 7}}},
        {"PowerShell's backticks", "a\"$b`", "\"a`\"`$b``\"", {{1, 9}}},
        {"a shell's quote in single quotes", "it's", "sh -c 'it'\\''s'", {{7, 14}}},
        {"the other form", "it's", "sh -c 'it'\"'\"'s'", {{7, 15}}},
        {"HTML's named references",
         "caf\xc3\xa9\xc2\xa0\xe2\x82\xac",
         "caf&eacute;&nbsp;&euro;",
         {{0, 23}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Spelled(c.text, {c.secret}), c.want) << c.what;

    // A JSON document's own reading does not count among the three.
    const std::string doc = "{\"f\":\"a\\\\\\\\u0026amp;b\"}";
    const std::optional<ReadText> read = ReadEscapes(doc, Escapes::Json);
    ASSERT_TRUE(read) << "set-up";
    ASSERT_EQ(read->text, "{\"f\":\"a\\\\u0026amp;b\"}") << "set-up";
    EXPECT_EQ(Spelled(doc, {"a&b"}, &*read), (Bounds{{6, 21}}));
    EXPECT_EQ(Spelled(doc, {"a&b"}), Bounds{});
}

// Whether an occurrence that the text holds as it stands counts is the
// caller's, asked of the bytes of the text that it takes; one that a reading
// finds takes an escape's bytes and always counts.
TEST(SpelledRuns, KeepAsksOfTheBytesOfTheText) {
    const TextSearch search({"ab"});
    Bounds asked;
    const auto runs = SpelledRuns("ab a\\u0062 a%62", search, nullptr, [&](size_t at, size_t size) {
        asked.emplace_back(at, size);
        return at != 0;
    });
    EXPECT_EQ(asked, (Bounds{{0, 2}}));
    Bounds got;
    for (const auto& r : runs) got.emplace_back(r.begin, r.end);
    EXPECT_EQ(got, (Bounds{{3, 10}, {11, 15}}));
}

// Every byte that spells a text in some reading, read whole, is in a run:
// the readings of random texts of escapes, three deep, searched whole for
// texts cut from them, against the runs searched around the escapes.
TEST(SpelledRuns, EveryReadingSearchedWhole) {
    const char* const pieces[] = {
        "a",
        "b",
        " ",
        "'",
        "''",
        "\"",
        "\"\"",
        "\\",
        "\\\\",
        "\\'",
        "\\\"",
        "\\/",
        "/",
        "\\n",
        "\\u0061",
        "\\u00E9",
        "\xc3\xa9",
        "\\ud83d\\ude00",
        "\\uD83D",
        "\xf0\x9f\x98\x80",
        "&amp;",
        "&#97;",
        "&#x27;",
        "&quot;",
        "&",
        "%61",
        "%C3%A9",
        "%",
        "+",
        "\\u0026amp;",
        "\\\\u0061",
        "%27%27",
        "\\u0027\\u0027",
        "\\x41",
        "\\xc3\\xa9",
        "\\101",
        "\\#",
        "`\"",
        "`n",
        "&eacute;",
        "'\\''",
        "'\"'\"'",
        "%5Cu0061",
        "&amp;quot;",
        "%2526",
        "\\\\\\\"",
    };
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];

        // Every reading whole, each with the offsets in text of its bytes.
        std::vector<std::pair<std::string, std::vector<size_t>>> readings;
        auto add = [&](const std::string& read, const std::vector<size_t>& at) {
            readings.emplace_back(read, at);
        };
        std::vector<size_t> identity(text.size() + 1);
        for (size_t i = 0; i <= text.size(); ++i) identity[i] = i;
        add(text, identity);
        // Each reading of a reading, three deep.
        std::function<void(const std::string&, const std::vector<size_t>&, int, unsigned)> readAll =
            [&](const std::string& from, const std::vector<size_t>& to, int depth, unsigned kinds) {
                for (Escapes kind : kReadings) {
                    if ((kinds & KindBit(kind)) != 0 && !ReadAgain(kind)) continue;
                    const std::optional<ReadText> r = ReadEscapes(from, kind);
                    if (!r) continue;
                    std::vector<size_t> at;
                    for (size_t i = 0; i <= r->text.size(); ++i) at.push_back(to[r->at[i]]);
                    add(r->text, at);
                    if (depth < 3) readAll(r->text, at, depth + 1, kinds | KindBit(kind));
                }
            };
        readAll(text, identity, 1, 0);

        // Texts to find: pieces of random readings.
        std::vector<std::string> texts;
        for (int k = 0; k < 3; ++k) {
            const std::string& r = readings[random() % readings.size()].first;
            if (r.empty()) continue;
            const size_t at = random() % r.size();
            texts.push_back(r.substr(at, 1 + random() % std::min<size_t>(8, r.size() - at)));
        }
        const auto runs = SpelledRuns(text, TextSearch(texts));
        std::vector<bool> covered(text.size(), false);
        for (const auto& r : runs) {
            for (size_t i = r.begin; i < r.end; ++i) covered[i] = true;
        }
        for (const auto& [read, at] : readings) {
            for (const std::string& t : texts) {
                for (size_t i = read.find(t); i != std::string::npos; i = read.find(t, i + 1)) {
                    for (size_t k = at[i]; k < at[i + t.size()]; ++k)
                        ASSERT_TRUE(covered[k]) << "text " << text << ", reading " << read
                                                << ", found " << t << " at " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quillet::nvxlogger
