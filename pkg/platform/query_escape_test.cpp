/*
 * Checks QueryEscape against fixed inputs and each PercentEscaping option against one text; each
 * test also appends to a string that must keep what it already held.
 */
#include "pkg/platform/query_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::platform {
namespace {

TEST(QueryEscape, KeepsUnreservedEscapesTheRest) {
    // The cases cover the empty text, a blank, reserved marks, a two-byte UTF-8 letter, and edge
    // bytes: NUL, DEL, '+' and '%' themselves, and 0xFF. The NUL case gives an explicit length of
    // 4 so the string is not cut at the zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"p w", "p+w"},
        {"a&b=c/~_.-\xc3\xa9", "a%26b%3Dc%2F~_.-%C3%A9"},
        {"AZaz09", "AZaz09"},
        {std::string("\0\x7f+%", 4), "%00%7F%2B%25"},
        {"\xff", "%FF"},
    };
    // Streaming text into the failure message shows which input failed.
    for (const auto& [text, want] : cases) EXPECT_EQ(QueryEscape(text), want) << text;
    std::string out = "a=";
    AppendQueryEscaped(out, "b c");
    EXPECT_EQ(out, "a=b+c");
}

// The other escapes URL writers use: a path's blank, every mark escaped,
// lower-case hex digits.
TEST(QueryEscape, PercentEscapeRules) {
    struct Case {
        PercentEscaping how;
        std::string want;
    };
    // One text holds a blank, a slash, the four default kept marks and a UTF-8 letter, so each
    // option changes a different part of the result.
    const std::string text = "a b/~_.-\xc3\xa9";
    const Case cases[] = {
        {{}, "a+b%2F~_.-%C3%A9"},
        {{.plusForBlank = false}, "a%20b%2F~_.-%C3%A9"},
        {{.keep = "", .plusForBlank = false}, "a%20b%2F%7E%5F%2E%2D%C3%A9"},
        {{.plusForBlank = false, .upperHex = false}, "a%20b%2f~_.-%c3%a9"},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentEscape(text, c.how), c.want) << c.want;
    std::string out = "x=";
    // The designated initializer keeps the default keep and plusForBlank and changes only the hex
    // case.
    AppendPercentEscaped(out, "\xff", {.upperHex = false});
    EXPECT_EQ(out, "x=%ff");
}

}  // namespace
}  // namespace quillet::platform
