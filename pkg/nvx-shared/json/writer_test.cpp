#include "pkg/nvx-shared/json/writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillet::json {
namespace {

TEST(Quoted, Escapes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"<a href=\"x\">&</a>", "\"\\u003ca href=\\\"x\\\"\\u003e\\u0026\\u003c/a\\u003e\""},
        {"line\nfeed\ttab\rcr\\", "\"line\\nfeed\\ttab\\rcr\\\\\""},
        {std::string("\x01\x1f\b\f", 4), "\"\\u0001\\u001f\\b\\f\""},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"bad\xFFz", "\"bad\\ufffdz\""},
        {"\xC3", "\"\\ufffd\""},                        // truncated sequence
        {"\xE0\x80\xAF", "\"\\ufffd\\ufffd\\ufffd\""},  // overlong
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(Quoted(c.in), c.out) << c.in;
}

// Sequences the first table leaves out: DEL and U+FFFD stay as they are; a
// lone continuation byte, a code point above U+10FFFF, a byte that never
// starts a sequence and a sequence cut short by another lead byte each give
// one U+FFFD per byte that is not part of valid UTF-8.
TEST(Quoted, MoreInvalidSequences) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\x7f", "\"\x7f\""},
        {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
        {"a\x80"
         "b",
         "\"a\\ufffdb\""},
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"\xF5\xC0\xC1", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xE2\x82\xC3\xA9", "\"\\ufffd\\ufffd\xC3\xA9\""},
        {"\xF0\x9F\x98", "\"\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Quoted(c.in), c.out) << c.in;
}

TEST(NumberText, ShortestRoundTrip) {
    EXPECT_EQ(NumberText(2), "2");
    EXPECT_EQ(NumberText(0.1), "0.1");
    EXPECT_EQ(NumberText(1e21), "1e+21");
    EXPECT_EQ(NumberText(1e20), "100000000000000000000");
    EXPECT_EQ(NumberText(0.000001), "0.000001");
    EXPECT_EQ(NumberText(0.0000001), "1e-7");
    EXPECT_EQ(NumberText(-0.0), "-0");
    EXPECT_EQ(NumberText(123.456), "123.456");
}

struct Inner {
    std::string name;
    void WriteJson(Writer& w) const {
        w.BeginObject();
        FieldOmitEmpty(w, "name", name);
        w.EndObject();
    }
};

TEST(Writer, RecordsListsMapsAndEmptiness) {
    Writer w;
    w.BeginObject();
    Field(w, "always", std::string());
    FieldOmitEmpty(w, "skipped", 0);
    FieldOmitEmpty(w, "inner", Inner{});  // a record by value is never empty
    FieldOmitEmpty(w, "list", std::vector<int>{});
    Field(w, "nulllist", std::shared_ptr<Inner>());
    Field(w, "ints", std::map<int, bool>{{10, true}, {9, false}});
    Field(w, "big", std::numeric_limits<uint64_t>::max());
    Field(w, "neg", std::numeric_limits<int64_t>::min());
    w.EndObject();
    EXPECT_EQ(w.Text(),
              "{\"always\":\"\",\"inner\":{},\"nulllist\":null,\"ints\":{\"9\":false,\"10\":true},"
              "\"big\":18446744073709551615,\"neg\":-9223372036854775808}");
}

}  // namespace
}  // namespace quillet::json
