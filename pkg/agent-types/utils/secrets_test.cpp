#include "pkg/agent-types/utils/secrets.h"

#include <gtest/gtest.h>

namespace quillet::utils {
namespace {

TEST(SecretsTest, QuotingForms) {
    EXPECT_EQ(ShellQuote("plain@%+=:,./-_9"), "plain@%+=:,./-_9");
    EXPECT_EQ(ShellQuote("p w"), "'p w'");
    EXPECT_EQ(ShellQuote("it's"), "'it'\"'\"'s'");
    EXPECT_EQ(ShellQuote(""), "''");
    EXPECT_EQ(QueryEscape("p w"), "p+w");
    EXPECT_EQ(QueryEscape("a&b=c/~_.-\xc3\xa9"), "a%26b%3Dc%2F~_.-%C3%A9");
}

TEST(SecretsTest, ClearNixPassword) {
    struct Case {
        std::string text;
        std::vector<std::string> secrets;
        std::string want;
    };
    const Case cases[] = {
        {"Password: p w; sh -c 'p w'; url?pw=p+w",
         {"p w"},
         " <secret>; sh -c <secret>; url?pw=<secret>"},
        // The longer secret goes first, so its tail does not stay readable.
        {"pass=abc and abcdef", {"abc", "abcdef"}, "pass=<secret> and <secret>"},
        {"x'y and 'x'\"'\"'y'", {"x'y"}, "<secret> and <secret>"},
        {"a&b and a%26b", {"a&b"}, "<secret> and <secret>"},
        {"nothing to hide", {"", ""}, "nothing to hide"},
        // The marker itself is not masked again by a short secret.
        {"abcdef e", {"abcdef", "e"}, "<secret> <secret>"},
        {"Password:Password:", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ClearNixPassword(c.text, c.secrets), c.want) << c.text;
}

}  // namespace
}  // namespace quillet::utils
