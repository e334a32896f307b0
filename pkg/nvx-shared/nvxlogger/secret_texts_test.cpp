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
