/*
 * Checks the text helpers of strings.h and the account parsing of user.h with table-driven and
 * direct expectations; every helper is called on its own, so the tests share no state and may run
 * in any order.
 */
#include "pkg/agent-types/utils/strings.h"

#include <gtest/gtest.h>

#include "pkg/agent-types/utils/user.h"

namespace quillet::utils {
namespace {

using List = std::vector<std::string>;

TEST(StringsTest, TrimSpaceHandlesUnicodeSpaceAndKeepsInvalidBytes) {
    EXPECT_EQ(TrimSpace(" \t\r\n\v\fa b\n"), "a b");
    EXPECT_EQ(TrimSpace("\u00a0\u3000x\u2028"), "x");
    // 0xFF is not valid UTF-8, so it is kept as text while the trailing blank after it is trimmed.
    EXPECT_EQ(TrimSpace("\xff "), "\xff");
    // The two bytes begin a three-byte sequence that never ends, so they are not decoded as a
    // space and survive the trim.
    EXPECT_EQ(TrimSpace(" \xe2\x80"), "\xe2\x80");  // truncated sequence is not a space
    EXPECT_EQ(TrimSpace("   "), "");
}

TEST(StringsTest, CaseInsensitiveListTests) {
    EXPECT_TRUE(InSlice("SSD", {"hdd", "ssd"}));
    // InSlice compares whole entries, so a prefix of an entry does not count.
    EXPECT_FALSE(InSlice("ss", {"ssd"}));
    EXPECT_FALSE(InSlice("", {}));
    // Case folding reaches beyond ASCII: "Ä" lowers to "ä", so the entry matches.
    EXPECT_TRUE(InSlice("ÄRGER", {"ärger"}));
    EXPECT_TRUE(InStringIC("Apache Tomcat 9", "TOMCAT"));
    EXPECT_FALSE(InStringIC("Tomcat", "jboss"));
    // "ß" has no case pair in the mapping and stays as it is on both sides, while the other
    // letters fold.
    EXPECT_TRUE(EqualFold("Straße", "STRAßE"));
    EXPECT_EQ(ToLower("ПРИВЕТ Ωmega"), "привет ωmega");
    EXPECT_EQ(ToUpper("élan"), "ÉLAN");
}

TEST(StringsTest, SplitAndTrim) {
    struct Case {
        std::string text;
        std::string seps;
        List want;
    };
    const Case cases[] = {
        {"   ", ",", {}},
        {"", ",", {}},
        {"a,, ,b", ",", {"a", "b"}},
        {" x ; y,z ", ";,", {"x", "y", "z"}},
        {"a\u00b7b", "\u00b7", {"a", "b"}},  // a multi-byte separator
        {"no-separator", ",", {"no-separator"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitAndTrim(c.text, c.seps), c.want) << c.text;
}

TEST(StringsTest, LineSplitting) {
    // The whole text is trimmed first, giving "a\r\n\r\nb"; dropping the carriage returns leaves
    // "a\n\nb", which cuts into "a", "" and "b".
    EXPECT_EQ(SplitLines("\r\n a\r\n\r\nb \r\n"), (List{"a", "", "b"}));
    // An empty text still gives one empty line, not an empty list.
    EXPECT_EQ(SplitLines(""), (List{""}));
    EXPECT_EQ(SplitLinesAndRemoveEmpty("\n a \r\n\t\r\n b\n"), (List{"a", "b"}));
    EXPECT_EQ(SplitLinesAndRemoveEmpty("  "), List{});
}

TEST(StringsTest, SplitAndTrimFirst) {
    using P = std::pair<std::string, std::string>;
    // Only the first "=" cuts, so later ones stay in the value.
    EXPECT_EQ(SplitAndTrimFirst("key=value=x", '='), (P{"key", "value=x"}));
    EXPECT_EQ(SplitAndTrimFirst(" k = v ", '='), (P{"k", "v"}));
    EXPECT_EQ(SplitAndTrimFirst(" alone ", '='), (P{"alone", ""}));
    EXPECT_EQ(SplitAndTrimFirst(" ", '='), (P{"", ""}));
}

TEST(StringsTest, FileNames) {
    EXPECT_EQ(GetFileName("'C:\\mysql\\my.ini'"), "my.ini");
    EXPECT_EQ(GetFileName("\"/etc/mysql/my.cnf\""), "my.cnf");
    // Both separators count, and the last of either, here "\", decides.
    EXPECT_EQ(GetFileName("C:\\a/b\\c.conf"), "c.conf");
    EXPECT_EQ(GetFileName("plain.cfg"), "plain.cfg");
    EXPECT_EQ(GetFileName("  "), "unknown_config_file_name");
    EXPECT_EQ(FilePathBase("a/b/c", "/"), "c");
    EXPECT_EQ(FilePathBase("a/b/", "/"), "");
    EXPECT_EQ(FilePathBase("abc", "/"), "abc");
    EXPECT_EQ(FilePathBase("C:\\x\\y.ini", "\\"), "y.ini");
    // With an empty separator the last UTF-8 character is returned, both bytes of "é", not only
    // the last byte.
    EXPECT_EQ(FilePathBase("ab\u00e9", ""), "\u00e9");
}

TEST(UserTest, ParseUserName) {
    struct Case {
        std::string account, user, domain;
    };
    const Case cases[] = {
        {".\\admin", "admin", "host"},
        {"user@corp", "user", "corp"},
        {"CORP\\svc", "svc", "CORP"},
        {"LocalSystem", "LocalSystem", "host"},
        {"a@b@c", "a", "b"},
        {"user@.", "user", "host"},
        {"  ", "", ""},
        {"DOM\\", "", "DOM"},
    };
    for (const auto& c : cases) {
        // The second argument is the device, which becomes the domain of bare users and of a "."
        // domain.
        auto [user, domain] = ParseUserName(c.account, "host");
        EXPECT_EQ(user, c.user) << c.account;
        EXPECT_EQ(domain, c.domain) << c.account;
    }
}

}  // namespace
}  // namespace quillet::utils
