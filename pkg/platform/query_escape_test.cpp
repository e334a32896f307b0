#include "pkg/platform/query_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::platform {
namespace {

TEST(QueryEscape, KeepsUnreservedEscapesTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"p w", "p+w"},
        {"a&b=c/~_.-\xc3\xa9", "a%26b%3Dc%2F~_.-%C3%A9"},
        {"AZaz09", "AZaz09"},
        {std::string("\0\x7f+%", 4), "%00%7F%2B%25"},
        {"\xff", "%FF"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(QueryEscape(text), want) << text;
    std::string out = "a=";
    AppendQueryEscaped(out, "b c");
    EXPECT_EQ(out, "a=b+c");
}

}  // namespace
}  // namespace quillet::platform
