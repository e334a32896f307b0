#include "pkg/agent-types/utils/secrets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/platform/query_escape.h"

namespace quillet::utils {
namespace {

TEST(SecretsTest, QuotingForms) {
    EXPECT_EQ(ShellQuote("plain@%+=:,./-_9"), "plain@%+=:,./-_9");
    EXPECT_EQ(ShellQuote("p w"), "'p w'");
    EXPECT_EQ(ShellQuote("it's"), "'it'\"'\"'s'");
    EXPECT_EQ(ShellQuote(""), "''");
}

// Every form a line may carry a secret in, in one list: as it stands, quoted,
// query-escaped in either case, with \u escapes, and inside a JSON string.
TEST(SecretsTest, SecretTextForms) {
    const std::string secret = "p\"w <\\\t\xc3\xbc";  // p"w <\ tab ü
    const std::vector<std::string> forms = SecretTextForms({secret, ""});
    auto has = [&forms](const std::string& f) {
        return std::find(forms.begin(), forms.end(), f) != forms.end();
    };
    for (const std::string& f : {
             secret, ShellQuote(secret), platform::QueryEscape(secret),
             std::string("p%22w+%3c%5c%09%c3%bc"), std::string("p\"w <\\\t\\u00fc"),
             std::string("p\"w <\\\t\\u00FC"),
             std::string("p\\\"w \\u003c\\\\\\t\xc3\xbc"),  // JSON, "<" escaped
             std::string("p\\\"w <\\\\\\t\xc3\xbc"),        // JSON as it requires
         }) {
        EXPECT_TRUE(has(f)) << f;
    }
    EXPECT_FALSE(has(""));
    EXPECT_EQ(JsonEscapedForms({"plain", ""}), std::vector<std::string>{});
    EXPECT_EQ(JsonEscapedForms({"a<b"}), std::vector<std::string>{"a\\u003cb"});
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
        // The label is dropped once, where it stands: what its removal joins stays.
        {"a Password: b Pas", {}, "a  b Pas"},
        {"PasPassword:sword: x", {}, "Password: x"},
        // Overlapping secrets: every covered byte is masked, one marker per run.
        {"abcdef", {"ab", "bcdef"}, "<secret>"},
        {"xabcdefy ab-bc", {"bcdef", "ab"}, "x<secret>y <secret>-bc"},
        {"aaaa", {"aa"}, "<secret>"},
        // URL escapes in either case, JSON escapes of letters outside ASCII.
        {"a%2fb and a%2Fb", {"a/b"}, "<secret> and <secret>"},
        {"\"Gr\\u00fc\\u00dfe\" \"Gr\\u00FC\\u00DFe\"",
         {"Gr\xc3\xbc\xc3\x9f"
          "e"},
         "\"<secret>\" \"<secret>\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ClearNixPassword(c.text, c.secrets), c.want) << c.text;
}

}  // namespace
}  // namespace quillet::utils
