/*
 * Tests the JSON reader on several fronts: its round trip through the Writer, the integer kinds it
 * keeps, and the text it refuses. It also tests the ParseFault it fills without quoting the text,
 * the keep-what-decoded reading with its Refusals, and the nesting bound. Cases are tables checked
 * in a loop, with the input streamed into each failure message.
 */
#include "pkg/nvx-shared/json/reader.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::json {
namespace {

using namespace std::string_literals;

// Parses and writes back, so one string compares the whole value; a failure returns the error text
// instead.
std::string RoundTrip(const std::string& text) {
    auto r = Parse(text);
    if (!r.ok()) return "error: " + r.error().Text();
    Writer w;
    r.value().WriteJson(w);
    return w.Take();
}

// Expected outputs show object keys written in sorted order ("a" before "b") and a duplicate key
// keeping its last value.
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
        {" [1]\r\n\t ", "[1]"},
        {"-0", "-0"},
        {"[-0.0, -0, 0]", "[-0,-0,0]"},
        // A UTF-8 byte-order mark, as Notepad and PowerShell write one.
        {"\xEF\xBB\xBF {\"a\":1}", R"({"a":1})"},
    };
    // Each case reports its own input, so one failing case does not hide the others.
    for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.in), c.out) << c.in;
}

// "1e3" stays a real although its value is whole; only integer syntax gives Int or Uint.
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
    // A string holding digits is not a number.
    EXPECT_FALSE(NumberAsDouble(Value("5"), d));
}

TEST(Reader, RefusesBadText) {
    // Covers empty text, unclosed or extra commas, a missing colon, a truncated literal, trailing
    // bytes and a string that is not UTF-8.
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "[1] x", "\"\xff\""}) {
        EXPECT_FALSE(Parse(bad).ok()) << bad;
    }
}

// The fault says where the text breaks, in words of its own: what was read
// there (here a password) is never part of it.
TEST(Reader, FaultTellsWhereWithoutTheText) {
    // The offset is where reading stopped. For "{\"pwd\":\"Sekr1t\tx\"}" the raw tab is byte 14: {
    // is 0, the opening quote of Sekr1t is 7, S is 8 and t is 13.
    struct Case {
        std::string in;
        std::string what;
        size_t offset;
        std::string path;
    };
    // At the end of input the offset is the text's size, as 5 for "{\"a\":". A NUL after a whole
    // document is reported at the NUL's own offset.
    const Case cases[] = {
        {"", "unexpected end of input", 0, ""},
        {"{\"a\":", "unexpected end of input", 5, ".a"},
        {"{\"pwd\":\"Sekr1t\tx\"}", "syntax error", 14, ".pwd"},
        {"{\"pwd\":\"Sekr1t\\qx\"}", "syntax error", 15, ".pwd"},
        {"{\"db\":[{\"un\":\"u\"},{\"pwd\" \"Sekr1t\"}]}", "syntax error", 32, ".db[1].pwd"},
        {"{\"db\":[1,,2]}", "syntax error", 9, ".db[1]"},
        {"{\"a\":1,\"b\":2 \"Sekr1t\"}", "syntax error", 20, ".b"},
        {"{\"Sekr1t", "unexpected end of input", 8, ""},
        {"[[1],[2,", "unexpected end of input", 8, "[1][1]"},
        {"[1] Sekr1t", "syntax error", 4, ""},
        // A NUL byte is no JSON anywhere: after a whole document too.
        {"[1]\0"s, "syntax error", 3, ""},
        {"{\"a\":1}\r\n\0{\"Sekr1t\":2}"s, "syntax error", 9, ""},
        {"\"Sekr1t\"\0\0"s, "syntax error", 8, ""},
        {"7\0"s, "syntax error", 1, ""},
        {"[1\0]"s, "syntax error", 2, "[1]"},
        {"\0"s, "syntax error", 0, ""},
        {"{\"pwd\":\"Sekr1t\0\"}"s, "syntax error", 14, ".pwd"},
    };
    for (const Case& c : cases) {
        ParseFault fault;
        auto r = Parse(c.in, kDefaultMaxDepth, fault);
        // Every input here must fail; an accepted one would make the fault fields meaningless.
        ASSERT_FALSE(r.ok()) << c.in;
        EXPECT_EQ(fault.what, c.what) << c.in;
        EXPECT_EQ(fault.offset, std::optional<size_t>(c.offset)) << c.in;
        EXPECT_EQ(fault.path, c.path) << c.in;
        // The reader's own text still says what it read.
        EXPECT_NE(r.error().Text().find("parse error"), std::string::npos) << c.in;
    }
    // With maxDepth 3 the object and two lists open, and the third list is refused. The path
    // ".a[0][0]" names the key and the two list positions being read, and the nesting fault has no
    // offset.
    ParseFault fault;
    EXPECT_FALSE(Parse("{\"a\":[[[[1]]]]}", 3, fault).ok());
    EXPECT_EQ(fault.what, "nesting is too deep");
    EXPECT_EQ(fault.offset, std::nullopt);
    EXPECT_EQ(fault.path, ".a[0][0]");
    // A successful parse leaves the fault untouched, so it is cleared first to show nothing is
    // written.
    fault = {};
    EXPECT_TRUE(Parse("{\"a\":1}", kDefaultMaxDepth, fault).ok());
    EXPECT_EQ(fault.what, "");
}

// A reading that keeps what decoded: what it cannot store stands as null and
// is told by where it stands; what breaks the syntax still refuses the text.
TEST(Reader, KeepsWhatDecoded) {
    // Four lists deep, one level past maxDepth 3 once inside an object.
    const std::string deep = std::string(4, '[') + std::string(4, ']');
    struct Case {
        std::string in;
        std::string out;
        std::vector<std::string> told;  // what, offset and path of each
    };
    // Offsets point at a refused number's first byte: in {"a":1e400,...} the 1 of 1e400 is byte 5.
    // The second number in a list has an empty path because the second reading does not track
    // paths.
    const Case cases[] = {
        {R"({"a":1e400,"b":[1]})", R"({"a":null,"b":[1]})", {"number out of range 5 .a"}},
        {R"({"a":[-1e400,2,1E+999],"b":"1e400"})",
         R"({"a":[null,2,null],"b":"1e400"})",
         {"number out of range 6 .a[0]", "number out of range 15 "}},
        // Nearer zero than the least real: a zero, not refused.
        {R"([1e-400])", "[0]", {}},
        {R"({"s":"\"1e400","n":1e400})",
         R"({"n":null,"s":"\"1e400"})",
         {"number out of range 19 .n"}},
        {R"({"a":)" + deep + R"(,"b":[1]})",
         R"({"a":[[null]],"b":[1]})",
         {"nesting is too deep -1 .a[0][0]"}},
        {R"({"a":[[[[1e400]]]],"b":2})",
         R"({"a":[[null]],"b":2})",
         {"number out of range 9 .a[0][0]", "nesting is too deep -1 .a[0][0]"}},
        {"{\"a\":1}\0{\"Sekr1t\":2}"s, R"({"a":1})", {"bytes after the document 7 "}},
        {"{\"a\":1} Sekr1t"s, R"({"a":1})", {"bytes after the document 8 "}},
        {R"({"a":1})", R"({"a":1})", {}},
    };
    // Each case starts with empty Refusals and fault, so nothing carries over between cases.
    for (const Case& c : cases) {
        Refusals refused;
        ParseFault fault;
        // maxDepth 3 with the option set: the object and two lists are kept, and a deeper list
        // stands as null, giving [[null]].
        auto r = Parse(c.in, {.maxDepth = 3, .keepWhatDecoded = &refused}, fault);
        ASSERT_TRUE(r.ok()) << c.in << ": " << r.error().Text();
        Writer w;
        r.value().WriteJson(w);
        EXPECT_EQ(w.Take(), c.out) << c.in;
        std::vector<std::string> told;
        for (const ParseFault& f : refused.told) {
            // An absent offset, as for a nesting refusal, prints as -1.
            told.push_back(f.what + " " + std::to_string(f.offset ? int64_t(*f.offset) : -1) + " " +
                           f.path);
        }
        EXPECT_EQ(told, c.told) << c.in;
        // Below kMaxRefusalsTold the count equals the number told.
        EXPECT_EQ(refused.count, c.told.size()) << c.in;
    }
    // Many refusals are counted; the first few are told.
    std::string many = "[";
    // Twenty numbers beyond the range of a real, more than kMaxRefusalsTold.
    for (int i = 0; i < 20; ++i) many += "1e400,";
    many += "1]";
    Refusals refused;
    ParseFault fault;
    ASSERT_TRUE(Parse(many, {.keepWhatDecoded = &refused}, fault).ok());
    EXPECT_EQ(refused.count, 20u);
    // Only the first eight are kept as told; the count still reaches 20.
    EXPECT_EQ(refused.told.size(), kMaxRefusalsTold);
    // The syntax still holds.
    for (const std::string bad : {"{\"a\":1e400,", "[1e400 1]", "[1,]", "{\"a\":[[[[1]]]"}) {
        Refusals none;
        ParseFault f;
        // Truncated text, a missing comma, a trailing comma or unclosed lists fail even when
        // out-of-range numbers and deep nesting would be forgiven.
        EXPECT_FALSE(Parse(bad, {.maxDepth = 3, .keepWhatDecoded = &none}, f).ok()) << bad;
    }
    // Without the option a number out of range refuses the text.
    ParseFault strict;
    EXPECT_FALSE(Parse(R"({"a":1e400})", kDefaultMaxDepth, strict).ok());
    // FaultText joins kind, offset and path: "number out of range at offset 5, near doc.a".
    EXPECT_EQ(FaultText(strict, "doc"), "number out of range at offset 5, near doc.a");
}

TEST(Reader, BoundsNesting) {
    // 100000 open brackets fail on depth before the end of input is reached, so the depth error
    // text is the one kept.
    std::string deep(100000, '[');
    auto r = Parse(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), "JSON nesting is too deep");
    // Ten levels fit exactly in maxDepth 10; an eleventh is refused.
    EXPECT_TRUE(Parse(std::string(10, '[') + std::string(10, ']'), 10).ok());
    EXPECT_FALSE(Parse(std::string(11, '[') + std::string(11, ']'), 10).ok());
}

}  // namespace
}  // namespace quillet::json
