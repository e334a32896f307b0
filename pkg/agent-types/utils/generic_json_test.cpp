/*
 * Runs GenericJson over one-row documents to pin the text each kind of value becomes, then over
 * whole documents to pin the row shapes that are refused.
 */
#include "pkg/agent-types/utils/generic_json.h"

#include <gtest/gtest.h>

namespace quillet::utils {
namespace {

TEST(GenericJsonTest, ValueTextsByKind) {
    struct Case {
        const char* value;
        const char* text;
    } cases[] = {
        {"123456789", "1.23456789e+08"},
        {"123456", "123456"},
        {"1234567", "1.234567e+06"},
        {"-2.5", "-2.5"},
        {"0.0001", "0.0001"},
        {"0.00001", "1e-05"},
        {"0", "0"},
        {"\"a \\\"b\\\"\"", "a \"b\""},
        {"true", "true"},
        {"null", "<nil>"},
        // A WMI entry: names to value texts, in ascending order.
        {R"({"Properties":[{"Name":"b","Value":2},{"Name":"a","Value":"x"}]})",
         R"({"a":"x","b":"2"})"},
        {R"({"Other":1})", "{}"},
        {R"({"Properties":"no list"})", "map[Properties:no list]"},
        {R"([{"Properties":[{"Name":"n","Value":null}]},{}])", R"([{"n":"\u003cnil\u003e"},{}])"},
        {R"(["a","b<"])", R"(["a","b\u003c"])"},
        {"[1,\"a\"]", "[1 a]"},
        {"[]", "[]"},
    };
    for (const Case& c : cases) {
        // Each value is placed as column "v" of a single row, so only ValueText's output varies
        // between cases.
        auto rows = GenericJson(std::string("[{\"v\":") + c.value + "}]");
        ASSERT_TRUE(rows.ok()) << c.value << " " << rows.error().Text();
        ASSERT_EQ(rows.value().size(), 1u);
        EXPECT_EQ(rows.value()[0].at("v"), c.text) << c.value;
    }
}

TEST(GenericJsonTest, RowsAndRefusedShapes) {
    auto rows = GenericJson(R"([{"a":"1","b":"2"},{"a":"3"}])");
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value().size(), 2u);
    EXPECT_EQ(rows.value()[1].at("a"), "3");
    // Rows keep only their own columns; a column that one row lacks is not filled in.
    EXPECT_EQ(rows.value()[1].count("b"), 0u);
    EXPECT_TRUE(GenericJson("null").ok());
    // An empty text, a lone object, a list holding a number, a truncated list and a lone string
    // each fail, and a failed result holds no rows.
    for (const char* bad : {"", "{\"a\":1}", "[1]", "[{\"a\":1}", "\"x\""}) {
        auto r = GenericJson(bad);
        EXPECT_FALSE(r.ok()) << bad;
        EXPECT_TRUE(r.value().empty()) << bad;
    }
}

}  // namespace
}  // namespace quillet::utils
