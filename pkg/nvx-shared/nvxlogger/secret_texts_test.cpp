#include "pkg/nvx-shared/nvxlogger/secret_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillet::nvxlogger {
namespace {

class SecretTextsTest : public ::testing::Test {
  protected:
    void TearDown() override { SetSecretTexts({}); }
};

TEST_F(SecretTextsTest, EveryOccurrenceBecomesOneMarkerPerRun) {
    struct Case {
        std::vector<std::string> texts;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {{"hunter2"}, "pw=hunter2 and hunter2", "pw=<secret> and <secret>"},
        // Overlapping and adjacent occurrences make one run, so no tail stays.
        {{"abc", "abcdef"}, "xabcdefy", "x<secret>y"},
        {{"ab", "bcdef"}, "abcdef", "<secret>"},
        {{"ab"}, "abab", "<secret>"},
        {{"aa"}, "aaaa", "<secret>"},
        // Forms of one secret (quoted, escaped) are texts of their own.
        {{"p w", "'p w'", "p+w"}, "sh -c 'p w'; url?pw=p+w", "sh -c <secret>; url?pw=<secret>"},
        // A marker already in the text is not masked again by a short secret.
        {{"e", "secret"}, "<secret> e secrets", "<secret> <secret> <secret>s"},
        {{"<s"}, "<secret> <s", "<secret> <secret>"},
        // Nor by a reading of an escape beside it.
        {{"e"}, "<secret>%65", "<secret><secret>"},
        {{"hunter2"}, "nothing to hide", "nothing to hide"},
        // Empty texts are left out: they would stand everywhere.
        {{"", "hunter2"}, "a hunter2", "a <secret>"},
        {{""}, "anything", "anything"},
        {{}, "hunter2", "hunter2"},
        // A run never splits a character or an escape of one.
        {{"\x81x"}, "a\xc4\x81x", "a<secret>"},
        {{"d83d"}, "\"\\ud83d\\ude00\"", "\"<secret>\""},
    };
    for (const Case& c : cases) {
        SetSecretTexts(c.texts);
        EXPECT_EQ(MaskedSecretTexts(c.text), c.want) << c.text;
        std::string out = "untouched";
        EXPECT_EQ(MaskSecretTexts(c.text, out), c.want != c.text) << c.text;
        EXPECT_EQ(out, c.want != c.text ? c.want : "untouched") << c.text;
    }
}

// A line carries a secret however its writer escaped it: each reading of
// the line's escapes, and of the backslash reading of a JSON text's strings,
// that spells the secret masks the bytes that spell it there.
TEST_F(SecretTextsTest, EveryReadingOfTheLinesEscapes) {
    struct Case {
        const char* what;
        std::string secret;
        std::string line;
        std::string want;
    };
    const Case cases[] = {
        {".NET's JSON writer", "'x\"y'", "{\"Restore\":\"\\u0027x\\u0022y\\u0027\"}",
         "{\"Restore\":\"<secret>\"}"},
        {"one quote escaped", "'x\"y'", "v='x\\u0022y'", "v=<secret>"},
        {"escapes mixed", "'x\"y'", "v=\\u0027x\\\"y\\u0027;", "v=<secret>;"},
        {"one character escaped", "Adm1n-secret", "pw=Adm1n\\u002dsecret", "pw=<secret>"},
        {".NET's + < > &", "a+b<c>&d", "a\\u002Bb\\u003Cc\\u003E\\u0026d!", "<secret>!"},
        {"a pair of escapes", "\xf0\x9f\x98\x80!", "[\\uD83D\\uDE00!]", "[<secret>]"},
        {"XML's entities", "p'w\"<&", "value=\"p&apos;w&quot;&lt;&amp;\"", "value=\"<secret>\""},
        {"character references", "it's", "it&#39;s it&#x27;s", "<secret> <secret>"},
        {"a URL path", "p w/x", "GET /u/p%20w%2Fx HTTP", "GET /u/<secret> HTTP"},
        {"a query, lower-case hex", "p w&", "?pw=p+w%26&x=1", "?pw=<secret>&x=1"},
        {"doubled quotes", "it's", "WHERE pw='it''s'", "WHERE pw='<secret>'"},
        {"doubled quotes in JSON", "it's", "{\"q\":\"'it\\u0027\\u0027s'\"}",
         "{\"q\":\"'<secret>'\"}"},
        // A JSON text's strings that hold another writer's escapes.
        {".NET's JSON inside a JSON string", "x\"y", "{\"f\":\"{\\\"p\\\": \\\"x\\\\u0022y\\\"}\"}",
         "{\"f\":\"{\\\"p\\\": \\\"<secret>\\\"}\"}"},
        {"XML inside a JSON string", "a&b", "{\"x\":\"<v k=\\u0022a\\u0026amp;b\\u0022/>\"}",
         "{\"x\":\"<v k=\\u0022<secret>\\u0022/>\"}"},
        {"a URL inside a JSON string", "p w&", "{\"u\":\"?pw=p%20w\\u0026\"}",
         "{\"u\":\"?pw=<secret>\"}"},
        {"malformed escapes read as they stand", "x\\u12", "x\\u12", "<secret>"},
        // One writer's escapes inside another's.
        {"a JSON text inside an XML attribute", "a\"b",
         "<x v=\"{&quot;k&quot;:&quot;a\\&quot;b&quot;}\"/>",
         "<x v=\"{&quot;k&quot;:&quot;<secret>&quot;}\"/>"},
        {"a quote escaped and doubled", "it's", "{\"q\":\"'it'\\u0027s'\"}",
         "{\"q\":\"'<secret>'\"}"},
    };
    for (const Case& c : cases) {
        SetSecretTexts({c.secret});
        EXPECT_EQ(MaskedSecretTexts(c.line), c.want) << c.what;
    }
    // Runs that meet, of two secrets found in two readings, make one marker.
    SetSecretTexts({"ab", "c"});
    EXPECT_EQ(MaskedSecretTexts("[ab\\u0063]"), "[<secret>]");
    EXPECT_EQ(MaskedSecretTexts("[ab&#99;]"), "[<secret>]");
    EXPECT_EQ(MaskedSecretTexts("[%63ab]"), "[<secret>]");
}

TEST_F(SecretTextsTest, NewTextsReplaceTheOldOnes) {
    SetSecretTexts({"first"});
    SetSecretTexts({"second"});
    EXPECT_EQ(MaskedSecretTexts("first second"), "first <secret>");
    SetSecretTexts({});
    EXPECT_EQ(MaskedSecretTexts("first second"), "first second");
}

// Lines are masked on other threads while the run sets its texts: each line
// is masked with the old list or the new one, whole.
TEST_F(SecretTextsTest, SettingTextsWhileOthersMask) {
    SetSecretTexts({"one-secret"});
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> maskers;
    for (int t = 0; t < 3; ++t) {
        maskers.emplace_back([&] {
            while (!stop.load()) {
                const std::string got = MaskedSecretTexts("a one-secret b");
                if (got != "a <secret> b") bad.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        SetSecretTexts(i % 2 ? std::vector<std::string>{"one-secret"}
                             : std::vector<std::string>{"one-secret", "other"});
    }
    stop.store(true);
    for (auto& m : maskers) m.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace quillet::nvxlogger
