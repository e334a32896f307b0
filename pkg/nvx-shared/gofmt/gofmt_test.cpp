/*
 * Tests Sprintf verbs, flags and mismatch markers, very large precisions, hex of text bytes,
 * errors, records with GoFormat and standard containers, and the layouts of FormatFloatShortest.
 */
#include "pkg/nvx-shared/gofmt/gofmt.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace quillet::gofmt {
namespace {

// A record that takes part in formatting through GoFormat, giving field names only when plus is
// set, as %+v does.
struct Key {
    std::string name;
    int depth;
    std::string GoFormat(bool plus) const {
        return plus ? "{Name:" + name + " Depth:" + std::to_string(depth) + "}"
                    : "{" + name + " " + std::to_string(depth) + "}";
    }
};

TEST(Sprintf, Verbs) {
    EXPECT_EQ(Sprintf("x %d", 5), "x 5");
    EXPECT_EQ(Sprintf("%s=%v", std::string("a"), -12), "a=-12");
    EXPECT_EQ(Sprintf("%t %v", true, false), "true false");
    EXPECT_EQ(Sprintf("%q", "a\"b\n"), "\"a\\\"b\\n\"");
    EXPECT_EQ(Sprintf("%x %X", 255, 255u), "ff FF");
    EXPECT_EQ(Sprintf("%f", 1.5), "1.500000");
    EXPECT_EQ(Sprintf("%.2f", 2.0), "2.00");
    EXPECT_EQ(Sprintf("%v %v", 2.0, 0.1), "2 0.1");
    EXPECT_EQ(Sprintf("%v", 1e21), "1e+21");
    EXPECT_EQ(Sprintf("%5d|%-5s|%05d", 42, "ab", -7), "   42|ab   |-0007");
    EXPECT_EQ(Sprintf("100%%"), "100%");
    EXPECT_EQ(Sprintf("%d"), "%!d(MISSING)");
    EXPECT_EQ(Sprintf("%d", "x"), "%!d(string=x)");
    EXPECT_EQ(Sprintf("a", 1), "a%!(EXTRA 1)");
}

TEST(Sprintf, AnyPrecision) {
    struct Case {
        const char* format;
        size_t size;
        const char* start;
    } cases[] = {
        {"%.9999f", 10001, "1.5000"},
        {"%.10000f", 10002, "1.5000"},
        {"%.123456e", 123462, "1.5000"},
        {"%.999999E", 1000005, "1.5000"},
        {"%.99999999f", 1000001, "1.5000"},  // precision beyond a million stops growing
        {"%.100000g", 3, "1.5"},
    };
    // Expected sizes are "1." plus prec digits, with four more for "e+00" under e and E: %.123456e
    // gives 2 + 123456 + 4 = 123462; %g drops trailing zeros, so %.100000g of 1.5 is just "1.5".
    for (const auto& c : cases) {
        std::string s = Sprintf(c.format, 1.5);
        EXPECT_EQ(s.size(), c.size) << c.format;
        EXPECT_EQ(s.substr(0, 6), std::string(c.start).substr(0, 6)) << c.format;
    }
    EXPECT_EQ(Sprintf("%.12345s", "abc"), "abc");
    // Leading zeros of a precision are no part of its six digits.
    EXPECT_EQ(Sprintf("%.0000002f", 1.5), "1.50");
    // Stripping the zeros leaves "99999999", whose first six digits make a precision of 999999,
    // hence "1." plus 999999 digits.
    EXPECT_EQ(Sprintf("%.00099999999f", 1.5).size(), 1000001u);
    // %.f means precision zero, and both 1.5 and 2.5 round to 2, the tie going to the even digit.
    EXPECT_EQ(Sprintf("%.f|%.0f", 1.5, 2.5), "2|2");
}

// A text's bytes as hexadecimal, and the bytes that a quoted text escapes.
TEST(Sprintf, BytesInHex) {
    EXPECT_EQ(Sprintf("%x|%X|%6x", std::string("\x01\xab\xFF"), std::string("\xab\x0f"),
                      std::string("z")),
              "01abff|AB0F|    7a");
    EXPECT_EQ(Sprintf("%x", std::string()), "");
    // \x01 and DEL are escaped as control bytes and the lone \xfe as invalid UTF-8, while the
    // two-byte sequence at the end is copied.
    EXPECT_EQ(Quote(std::string("\x01\x7f\xfe a\xc3\xa9")), "\"\\x01\\x7f\\xfe a\xc3\xa9\"");
}

TEST(Sprintf, ErrorsRecordsAndContainers) {
    EXPECT_EQ(Sprintf("%v", result::Error("boom")), "boom");
    EXPECT_EQ(Sprintf("%v", result::Error()), "<nil>");
    Key k{"cpu", 2};
    EXPECT_EQ(Sprintf("No Key on %+v", k), "No Key on {Name:cpu Depth:2}");
    EXPECT_EQ(Sprintf("%v", k), "{cpu 2}");
    EXPECT_EQ(Sprintf("%v", std::vector<std::string>{"a", "b"}), "[a b]");
    // The map prints in key order, not insertion order, since std::map iterates sorted.
    EXPECT_EQ(Sprintf("%v", std::map<std::string, int>{{"b", 2}, {"a", 1}}), "map[a:1 b:2]");
    const Key* none = nullptr;
    EXPECT_EQ(Sprintf("%v", none), "<nil>");
}

TEST(FormatFloatShortest, Forms) {
    EXPECT_EQ(FormatFloatShortest(0.000001, 'g', 21), "1e-06");
    EXPECT_EQ(FormatFloatShortest(123456789.0, 'f'), "123456789");
    EXPECT_EQ(FormatFloatShortest(0.0001234, 'f'), "0.0001234");
    EXPECT_EQ(FormatFloatShortest(-0.0, 'f'), "-0");
    // Exponents of one to three digits, either sign.
    EXPECT_EQ(FormatFloatShortest(1e300, 'g', 21), "1e+300");
    EXPECT_EQ(FormatFloatShortest(-2.5e-7, 'g', 21), "-2.5e-07");
    EXPECT_EQ(FormatFloatShortest(5e-324, 'e'), "5e-324");
    // A subnormal in 'f' form: point is -309, which puts 309 zeros between "0." and the digits.
    EXPECT_EQ(FormatFloatShortest(1.25e-310, 'f'), "0." + std::string(309, '0') + "125");
    EXPECT_EQ(FormatFloatShortest(1.5e22, 'f'), "15" + std::string(21, '0'));
}

}  // namespace
}  // namespace quillet::gofmt
