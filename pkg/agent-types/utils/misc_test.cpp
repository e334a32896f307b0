/*
 * Tests the hex helpers, Windows path cleaning, the OS type table, Apache compile-setting parsing
 * and its candidate files, and the integer conversions of convert.h, each against literal inputs
 * and outputs.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/utils/apache.h"
#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/hex.h"
#include "pkg/agent-types/utils/ostypes.h"
#include "pkg/agent-types/utils/winpath.h"

namespace quillet::utils {
namespace {

TEST(HexTest, LittleEndian) {
    EXPECT_EQ(LittleEndian("a1b2c3d4", false), "d4c3b2a1");
    // The output is lower case whatever the input case.
    EXPECT_EQ(LittleEndian("A1B2", true), "b2a1");
    EXPECT_EQ(LittleEndian("a1b2c3d4", true), "b2a1");
    EXPECT_EQ(LittleEndian("a1", true), "");
    EXPECT_EQ(LittleEndian("a1b", false), "");
    EXPECT_EQ(LittleEndian("zz", false), "");
    EXPECT_EQ(LittleEndian("", false), "");
}

TEST(HexTest, SwapGuidGroups) {
    using Groups = std::vector<std::string>;
    struct Case {
        Groups in, want;
    };
    // Rows with a non-hex or wrongly sized group fail the GUID reader and fall back to per-group
    // turning: "4C4C45XX" becomes empty, one-byte "44" becomes empty, and "003900" keeps "3900".
    // Lists of six or two groups never reach the reader, yet turn the same way.
    const Case cases[] = {
        // A well-formed GUID: the first three turned in lower case, the last
        // two as they are (their case kept).
        {{"01234567", "89AB", "CDEF", "0123", "456789ABCDEF"},
         {"67452301", "ab89", "efcd", "0123", "456789ABCDEF"}},
        {{"44454c4c", "3900", "1044", "8030", "b4c04f4b4d32"},
         {"4c4c4544", "0039", "4410", "8030", "b4c04f4b4d32"}},
        // Groups of other shapes are each turned on their own.
        {{"4C4C45XX", "0039", "4410", "8030", "B4C04F4B4D32"},
         {"", "3900", "1044", "8030", "B4C04F4B4D32"}},
        {{"4C4C45", "003900", "44", "8030", "B4C04F4B4D32"},
         {"454c4c", "3900", "", "8030", "B4C04F4B4D32"}},
        {{"01234567", "89AB", "CDEF", "0123", "456789ABCDEF", "77"},
         {"67452301", "ab89", "efcd", "0123", "456789ABCDEF", "77"}},
        {{"01234567", "89AB"}, {"67452301", "ab89"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SwapGuidGroups(c.in), c.want) << testing::PrintToString(c.in);
}

TEST(HexTest, Md5Vectors) {
    // RFC 1321 test suite, plus lengths around the padding boundary.
    EXPECT_EQ(StringToMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(StringToMD5("a"), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(StringToMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(StringToMD5("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(StringToMD5("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
    EXPECT_EQ(
        StringToMD5(
            "12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
        "57edf4a22be3c955ac49da2e2107b67a");
    // 55 bytes fit the padding byte and the length into one block, 56 bytes need a second block,
    // and 64 bytes fill a block before any padding.
    EXPECT_EQ(StringToMD5(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(StringToMD5(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(StringToMD5(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

TEST(WinPathTest, CleanAndDir) {
    struct Case {
        std::string in, out;
    };
    // Cleaning collapses repeated backslashes and drops "." and trailing separators. A ".."
    // cancels the name before it and is dropped above a root, but leading ".." of a relative path
    // is kept. An empty result gives ".".
    const Case clean[] = {
        {"C:\\a\\.\\b\\..\\c\\", "C:\\a\\c"},
        {"\\..\\x", "\\x"},
        {"..\\x", "..\\x"},
        {"..\\..\\x\\..\\y", "..\\..\\y"},
        {"a\\..", "."},
        {"", "."},
        {"\\", "\\"},
        {"\\\\\\", "\\"},
        {"a\\\\b\\\\\\c", "a\\b\\c"},
        {"a\\b\\..\\..\\..", ".."},
    };
    for (const auto& c : clean) EXPECT_EQ(WinClean(c.in), c.out) << c.in;
    EXPECT_EQ(WinDir("C:\\Apache\\httpd.conf"), "C:\\Apache");
    // A name with no separator has "." as its directory, and a file at the root has the root.
    EXPECT_EQ(WinDir("httpd.conf"), ".");
    EXPECT_EQ(WinDir("\\x"), "\\");
}

TEST(OSTypesTest, Table) {
    const auto& t = OSTypeNames();
    // The table has 24 entries, yet neither 23 nor 24 is a key.
    EXPECT_EQ(t.size(), 24u);
    EXPECT_EQ(t.at(OSTypeWindows), "Windows");
    EXPECT_EQ(t.at(0), "None");
    EXPECT_EQ(t.at(8), "OpenSUSEProject");
    EXPECT_EQ(t.at(22), "NX-OS");
    EXPECT_EQ(t.count(23), 0u);
    EXPECT_EQ(t.count(24), 0u);
}

TEST(ApacheTest, CompileSettingsAndCandidates) {
    std::string root = "old";
    std::string conf = "old.conf";
    // Only the HTTPD_ROOT and SERVER_CONFIG_FILE defines change root and conf; other lines leave
    // both as they were.
    ParseApache(" -D HTTPD_ROOT=\"/etc/httpd\"", root, conf);
    ParseApache(" -D SERVER_CONFIG_FILE=\"conf/httpd.conf\"", root, conf);
    ParseApache(" -D APR_HAS_MMAP", root, conf);
    ParseApache("Server version: Apache/2.4", root, conf);
    EXPECT_EQ(root, "/etc/httpd");
    EXPECT_EQ(conf, "conf/httpd.conf");
    // A quoted value keeps its blanks.
    ParseApache(" -D HTTPD_ROOT=\"C:/Program Files/Apache24\"", root, conf);
    EXPECT_EQ(root, "C:/Program Files/Apache24");
    // An unquoted value ends at the first blank.
    ParseApache(" -D SERVER_CONFIG_FILE=conf/httpd.conf extra", root, conf);
    EXPECT_EQ(conf, "conf/httpd.conf");

    using Set = std::set<std::string>;
    // The root's trailing blank is trimmed. Paths are joined with the given separator without
    // collapsing doubles, which yields "C:\\\\conf".
    EXPECT_EQ(ApacheDiscoveryConfFiles("httpd", "C:\\Apache24\\ ", "conf\\httpd.conf", "C:\\", true,
                                       "\\"),
              (Set{"C:\\Apache24\\conf\\httpd.conf", "C:\\\\conf\\httpd.conf"}));
    // With empty root and conf, the candidate is the prefix, the name and name.conf.
    EXPECT_EQ(ApacheDiscoveryConfFiles("httpd", "", "", "/opt/", false, "/"),
              (Set{"/opt/httpd/httpd.conf"}));
    // An absolute conf is kept as given and also joined after the root and after the prefix.
    EXPECT_EQ(
        ApacheDiscoveryConfFiles("httpd", "/etc/httpd/", "/etc/httpd.conf", "/opt", true, "/"),
        (Set{"/etc/httpd.conf", "/etc/httpd//etc/httpd.conf", "/opt//etc/httpd.conf"}));
}

TEST(ConvertTest, RowValues) {
    Row row = {{"s", std::string("42")},
               {"bad", std::string("4x")},
               {"i32", int32_t{-7}},
               {"i64", int64_t{1} << 40},
               {"f", 3.9},
               {"neg", -3.9},
               {"huge", 1e30},
               {"b", true},
               {"bytes", std::vector<uint8_t>{'1', '2'}}};
    using P = std::pair<int64_t, bool>;
    // The pair holds the value and whether the default replaced it. Doubles are cut toward zero,
    // so 3.9 gives 3 and -3.9 gives -3, while 1e30 lies out of range. Text with non-digits, a bool
    // and a missing column all take the default.
    EXPECT_EQ(ToInt64FromInterfaceBase(row, "s", 5), (P{42, false}));
    EXPECT_EQ(ToInt64FromInterfaceBase(row, "bad", 5), (P{5, true}));
    EXPECT_EQ(ToInt64FromInterfaceBase(row, "i32", 5), (P{-7, false}));
    EXPECT_EQ(ToInt64FromInterfaceBase(row, "i64", 5), (P{int64_t{1} << 40, false}));
    EXPECT_EQ(ToInt64FromInterfaceBase(row, "f", 5), (P{3, false}));
    EXPECT_EQ(ToInt64FromInterfaceBase(row, "neg", 5), (P{-3, false}));
    EXPECT_EQ(ToInt64FromInterfaceBase(row, "huge", 5), (P{5, true}));
    EXPECT_EQ(ToInt64FromInterfaceBase(row, "b", 5), (P{5, true}));
    EXPECT_EQ(ToInt64FromInterfaceBase(row, "missing", 5), (P{5, true}));
    EXPECT_EQ(ToInt64PtrFromInterface(row, "s", std::nullopt), 42);
    EXPECT_EQ(ToInt64PtrFromInterface(row, "bad", std::nullopt), std::nullopt);
    // A byte array is read as the decimal text of its bytes, so '1','2' gives 12. A column of
    // another kind gives the default.
    EXPECT_EQ(ToInt64FromByteArray(row, "bytes", 0), 12);
    EXPECT_EQ(ToInt64FromByteArray(row, "s", 9), 9);
    EXPECT_EQ(ToInt64PtrFromByteArray(row, "bytes", std::nullopt), 12);
    EXPECT_EQ(ToInt64PtrFromByteArray(row, "missing", 3), 3);
}

// utils' decimal parser, the common form of the one number reader of
// unicode/number_text.h (whose options its own test covers): the whole
// 64-bit range, both ends included, and nothing beyond it or around the digits.
TEST(ConvertTest, ParseInt64TakesTheWholeRange) {
    struct Case {
        std::string in;
        std::optional<int64_t> want;
    };
    // Signs and leading zeros are accepted; a lone sign, blanks and exponents are not.
    const Case cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+42", 42},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInt64(c.in), c.want) << c.in;
}

TEST(ConvertTest, ScientificNotation) {
    struct Case {
        std::string in;
        int64_t want;
        bool ok;
    };
    // Mantissa and exponent are combined and then cut toward zero, so "2.5e-1" is 0 and "99.9e-1"
    // (9.99) is 9. "1.e5" fails for lack of a digit after the point. A value below the least
    // double becomes zero, while 9.3e18 lies past 9223372036854775807 and fails.
    const Case cases[] = {
        {"1.073741824E9", 1073741824, true},
        {"4096", 4096, true},
        {"1e9", 1000000000, true},
        {"2.5e-1", 0, true},
        {"-12", -12, true},
        {"+7", 7, true},
        {"9223372036854775807", INT64_MAX, true},
        {"9223372036854775808", 0, false},
        {"1e30", 0, false},
        {"1.e5", 0, false},
        {"", 0, false},
        {"12 GB", 0, false},
        {"0x10", 0, false},
        // The real form's ends: below the least double a value is zero, past
        // the greatest it fails, as does one past the 64-bit range.
        {"1e-400", 0, true},
        {"5e-324", 0, true},
        {"1e400", 0, false},
        {"9.3e18", 0, false},
        {"-9.2e18", 0, false},
        {"9.2e18", 9200000000000000000, true},
        {"99.9e-1", 9, true},
        {"1E+2", 100, true},
        {"1e", 0, false},
        {"1e3 ", 0, false},
    };
    for (const auto& c : cases) {
        auto r = ScientificatNotationToInteger(c.in);
        EXPECT_EQ(r.ok(), c.ok) << c.in;
        // On failure the value is 0, and the error text repeats the input after a fixed message.
        EXPECT_EQ(r.value(), c.want) << c.in;
        if (!c.ok) {
            EXPECT_EQ(r.error().Text(), "invalid scientific notation string provided. " + c.in);
        }
    }
}

}  // namespace
}  // namespace quillet::utils
