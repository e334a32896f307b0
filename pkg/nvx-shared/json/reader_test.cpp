#include "pkg/nvx-shared/json/reader.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::json {
namespace {

std::string RoundTrip(const std::string& text) {
    auto r = Parse(text);
    if (!r.ok()) return "error: " + r.error().Text();
    Writer w;
    r.value().WriteJson(w);
    return w.Take();
}

TEST(Reader, ReadsEveryKind) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"b":[1,-2,2.5,true,false,null],"a":"x\u00e9"})",
         R"({"a":"xé","b":[1,-2,2.5,true,false,null]})"},
        {"9223372036854775807", "9223372036854775807"},
        {"18446744073709551615", "18446744073709551615"},
        {"1234567890123456789", "1234567890123456789"},
        {R"({"k":1,"k":2})", R"({"k":2})"},
        {"[]", "[]"},
        {"  \"s\"  ", "\"s\""},
        {"-0", "-0"},
        {"[-0.0, -0, 0]", "[-0,-0,0]"},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.in), c.out) << c.in;
}

TEST(Reader, KeepsIntegerKinds) {
    auto r = Parse("[5, 18446744073709551615, 1e3]");
    ASSERT_TRUE(r.ok());
    const Value::List& l = *r.value().AsList();
    ASSERT_NE(l[0].AsInt(), nullptr);
    ASSERT_NE(l[1].AsUint(), nullptr);
    ASSERT_NE(l[2].AsDouble(), nullptr);
    double d = 0;
    EXPECT_TRUE(NumberAsDouble(l[0], d));
    EXPECT_EQ(d, 5.0);
    EXPECT_FALSE(NumberAsDouble(Value("5"), d));
}

TEST(Reader, RefusesBadText) {
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "[1] x", "\"\xff\""}) {
        EXPECT_FALSE(Parse(bad).ok()) << bad;
    }
}

TEST(Reader, BoundsNesting) {
    std::string deep(100000, '[');
    auto r = Parse(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), "JSON nesting is too deep");
    EXPECT_TRUE(Parse(std::string(10, '[') + std::string(10, ']'), 10).ok());
    EXPECT_FALSE(Parse(std::string(11, '[') + std::string(11, ']'), 10).ok());
}

}  // namespace
}  // namespace quillet::json
