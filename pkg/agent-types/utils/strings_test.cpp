#include "pkg/agent-types/utils/strings.h"

#include <gtest/gtest.h>

#include "pkg/agent-types/utils/user.h"

namespace quillet::utils {
namespace {

using List = std::vector<std::string>;

TEST(StringsTest, TrimSpaceHandlesUnicodeSpaceAndKeepsInvalidBytes) {
    EXPECT_EQ(TrimSpace(" \t\r\n\v\fa b\n"), "a b");
    EXPECT_EQ(TrimSpace("\u00a0\u3000x\u2028"), "x");
    EXPECT_EQ(TrimSpace("\xff "), "\xff");
    EXPECT_EQ(TrimSpace(" \xe2\x80"), "\xe2\x80");  // truncated sequence is not a space
    EXPECT_EQ(TrimSpace("   "), "");
}

TEST(StringsTest, TrimCharsTakesOnlyTheGivenBytesFromBothEnds) {
    struct Case {
        const char* text;
        const char* chars;
        const char* want;
    } cases[] = {
        {R"("\19.0.0\")", "\"\\", "19.0.0"},
        {R"("a"b")", "\"", R"(a"b)"},  // inside the text nothing is taken
        {"\n\nx\n", "\n", "x"},
        {"\"\"", "\"", ""},
        {"", "\"", ""},
        {"abc", "", "abc"},
        {" x ", "\"", " x "},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimChars(c.text, c.chars), c.want) << c.text;
}

TEST(StringsTest, TrimAsciiSpaceKeepsOtherUnicodeSpace) {
    EXPECT_EQ(TrimAsciiSpace(" \t\r\n\v\fa b\r\n"), "a b");
    EXPECT_EQ(TrimAsciiSpace("\u00a0x\u3000 "), "\u00a0x\u3000");
    EXPECT_EQ(TrimAsciiSpace("\xff \n"), "\xff");
    EXPECT_EQ(TrimAsciiSpace(" \r\n "), "");
    EXPECT_EQ(TrimAsciiSpace(std::string_view("\0 a\0 ", 5)), std::string("\0 a\0", 4));
}

// One end only; the other end's white space stays, and a text of white space
// alone trims to nothing from either side.
TEST(StringsTest, TrimOneEndOfAsciiSpace) {
    EXPECT_EQ(TrimLeftAsciiSpace(" \t a b \r\n"), "a b \r\n");
    EXPECT_EQ(TrimRightAsciiSpace(" \t a b \r\n"), " \t a b");
    EXPECT_EQ(TrimAsciiSpaceView("\v\fa\f\v"), "a");
    EXPECT_EQ(TrimLeftAsciiSpace(" \n"), "");
    EXPECT_EQ(TrimRightAsciiSpace(" \n"), "");
    EXPECT_EQ(TrimLeftAsciiSpace("\u00a0 x"), "\u00a0 x");
    EXPECT_EQ(TrimRightAsciiSpace("x \u3000"), "x \u3000");
}

TEST(StringsTest, CaseInsensitiveListTests) {
    EXPECT_TRUE(InSlice("SSD", {"hdd", "ssd"}));
    EXPECT_FALSE(InSlice("ss", {"ssd"}));
    EXPECT_FALSE(InSlice("", {}));
    EXPECT_TRUE(InSlice("ÄRGER", {"ärger"}));
    EXPECT_TRUE(InStringIC("Apache Tomcat 9", "TOMCAT"));
    EXPECT_FALSE(InStringIC("Tomcat", "jboss"));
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
    EXPECT_EQ(SplitLines("\r\n a\r\n\r\nb \r\n"), (List{"a", "", "b"}));
    EXPECT_EQ(SplitLines(""), (List{""}));
    EXPECT_EQ(SplitLinesAndRemoveEmpty("\n a \r\n\t\r\n b\n"), (List{"a", "b"}));
    EXPECT_EQ(SplitLinesAndRemoveEmpty("  "), List{});
}

TEST(StringsTest, SplitAndTrimFirst) {
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(SplitAndTrimFirst("key=value=x", '='), (P{"key", "value=x"}));
    EXPECT_EQ(SplitAndTrimFirst(" k = v ", '='), (P{"k", "v"}));
    EXPECT_EQ(SplitAndTrimFirst(" alone ", '='), (P{"alone", ""}));
    EXPECT_EQ(SplitAndTrimFirst(" ", '='), (P{"", ""}));
}

TEST(StringsTest, FileNames) {
    EXPECT_EQ(GetFileName("'C:\\mysql\\my.ini'"), "my.ini");
    EXPECT_EQ(GetFileName("\"/etc/mysql/my.cnf\""), "my.cnf");
    EXPECT_EQ(GetFileName("C:\\a/b\\c.conf"), "c.conf");
    EXPECT_EQ(GetFileName("plain.cfg"), "plain.cfg");
    EXPECT_EQ(GetFileName("  "), "unknown_config_file_name");
    EXPECT_EQ(FilePathBase("a/b/c", "/"), "c");
    EXPECT_EQ(FilePathBase("a/b/", "/"), "");
    EXPECT_EQ(FilePathBase("abc", "/"), "abc");
    EXPECT_EQ(FilePathBase("C:\\x\\y.ini", "\\"), "y.ini");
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
        auto [user, domain] = ParseUserName(c.account, "host");
        EXPECT_EQ(user, c.user) << c.account;
        EXPECT_EQ(domain, c.domain) << c.account;
    }
}

}  // namespace
}  // namespace quillet::utils
