#include "pkg/agent-types/utils/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::utils {
namespace {

TEST(RegexTest, TranslatesPythonStyleGroupsOutsideEscapesAndClasses) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"(?P<ver>\\d+)", "(?<ver>\\d+)"}, {"a(?P<x>b)(?P<y>c)", "a(?<x>b)(?<y>c)"},
        {"\\(?P<x>", "\\(?P<x>"},          {"[(?P<]x", "[(?P<]x"},
        {"[]](?P<n>.)", "[]](?<n>.)"},     {"(?<already>z)", "(?<already>z)"},
    };
    for (const auto& c : cases) EXPECT_EQ(TranslateNamedGroups(c.in), c.out) << c.in;
}

TEST(RegexTest, NamedGroupsInBothForms) {
    auto re = Regex::Compile(R"(Version\s+(?P<major>\d+)\.(?<minor>\d+)(x)?)");
    ASSERT_TRUE(re.ok()) << re.error().Text();
    EXPECT_EQ(re->NumGroups(), 3u);
    EXPECT_EQ(re->GroupIndex("major"), 1);
    EXPECT_EQ(re->GroupIndex("minor"), 2);
    EXPECT_EQ(re->GroupIndex("none"), -1);
    auto m = re->Find("Oracle Version 19.3 Release");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Named("major"), "19");
    EXPECT_EQ(m->Named("minor"), "3");
    EXPECT_FALSE(m->Has(3));
    EXPECT_EQ(m->Group(3), "");
    EXPECT_EQ(m->Group(99), "");
    EXPECT_EQ(m->Start(0), 7);
}

TEST(RegexTest, LookbehindAndNonCapturingGroupsAreNotCounted) {
    auto re = Regex::Compile(R"((?<=a)(?:b)(?<!x)(?i)(?#note)(?'q'c)(d))");
    ASSERT_TRUE(re.ok());
    EXPECT_EQ(re->NumGroups(), 2u);
    EXPECT_EQ(re->GroupIndex("q"), 1);
    auto m = re->Find("abcd");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Named("q"), "c");
    EXPECT_EQ(m->Group(2), "d");
}

TEST(RegexTest, DotAndAnchorsDefaultToSingleLine) {
    EXPECT_FALSE(Regex::MustCompile("a.b").MatchString("a\nb"));
    EXPECT_TRUE(Regex::MustCompile("(?s)a.b").MatchString("a\nb"));
    EXPECT_FALSE(Regex::MustCompile("^b").MatchString("a\nb"));
    EXPECT_TRUE(Regex::MustCompile("(?m)^b").MatchString("a\nb"));
    EXPECT_TRUE(Regex::MustCompile("abc", {.ignoreCase = true}).MatchString("xABCx"));
    EXPECT_TRUE(Regex::MustCompile("a+").FullMatch("aaa"));
    EXPECT_FALSE(Regex::MustCompile("a+").FullMatch("aab"));
}

TEST(RegexTest, FindAllReplaceAndSplitFollowLeftmostNonOverlapping) {
    auto re = Regex::MustCompile("a*");
    std::vector<std::string> found;
    for (const auto& m : re.FindAll("baaab")) found.push_back(m.Str(0));
    // Empty matches next to a previous match are skipped.
    EXPECT_EQ(found, (std::vector<std::string>{"", "aaa", ""}));
    EXPECT_EQ(Regex::MustCompile(R"((?P<k>\w+)=(\w+))").ReplaceAll("a=1, b=2", "${2}:$k$$"),
              "1:a$, 2:b$");
    EXPECT_EQ(Regex::MustCompile("x").ReplaceAllLiteral("axbx", "$1"), "a$1b$1");
    // A reference of digits is a group's number, leading zeros and all; one
    // with no such group, or too large for one, gives nothing.
    EXPECT_EQ(Regex::MustCompile(R"((\w)(\w))")
                  .ReplaceAll("ab", "$0|${02}|$01|$3|${99999999999999999999}|${1000009}"),
              "ab|b|a|||");
    EXPECT_EQ(Regex::MustCompile(",\\s*").Split("a, b,c"),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Regex::MustCompile(",").Split("a,b,c", 2), (std::vector<std::string>{"a", "b,c"}));
    EXPECT_EQ(Regex::MustCompile("").Split("abc"), (std::vector<std::string>{"a", "b", "c"}));
    // "^" does not match again inside the text while iterating.
    EXPECT_EQ(Regex::MustCompile("^a").ReplaceAll("aaa", "b"), "baa");
    EXPECT_EQ(Regex::MustCompile("\\bx").ReplaceAll("x xx", "y"), "y yx");
}

TEST(RegexTest, InvalidPatternsAreErrorsOrNeverMatch) {
    std::vector<std::string> reported;
    SetRegexErrorHandler([&](const std::string& m) { reported.push_back(m); });
    auto bad = Regex::Compile("(unclosed");
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error().Text().find("(unclosed"), std::string::npos);
    Regex never = Regex::MustCompile("[z-a]");
    EXPECT_FALSE(never.Valid());
    EXPECT_FALSE(never.MatchString("anything"));
    EXPECT_FALSE(never.Find("anything").has_value());
    EXPECT_EQ(reported.size(), 1u);
    SetRegexErrorHandler(nullptr);
}

TEST(RegexTest, MatchBeyondTheComplexityBoundIsNoMatchAndReported) {
    std::vector<std::string> reported;
    SetRegexErrorHandler([&](const std::string& m) { reported.push_back(m); });
    auto re = Regex::MustCompile("(x+x+)+y");
    std::string text(64, 'x');
    EXPECT_FALSE(re.MatchString(text));
    EXPECT_FALSE(re.Find(text).has_value());
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NE(reported[0].find("(x+x+)+y"), std::string::npos);
    // The same pattern still answers normally on a small text.
    EXPECT_TRUE(re.MatchString("xxy"));
    SetRegexErrorHandler(nullptr);
}

TEST(RegexTest, QuickMatchTrimsTheNamedGroup) {
    EXPECT_EQ(QuickMatch(R"(SID_NAME\s*=\s*(?P<sid>[^)]*)\))", "(SID_NAME = ORCL )", "sid"),
              "ORCL");
    EXPECT_EQ(QuickMatch(R"(port=(?P<p>\d+))", "no port here", "p"), "");
    EXPECT_EQ(QuickMatch(R"(port=(?P<p>\d+))", "port=1521", "other"), "");
}

}  // namespace
}  // namespace quillet::utils
