/*
 * Table tests for three registry path helpers. ParseRegistryPath splits a path into a hive, the
 * path below that hive, and the last segment as the name. RegistryPathInView expands the view
 * marker for either view. RegistryValueText turns a value's type and raw bytes into text, or
 * fails. Each failing expectation streams its input or case name, so the broken row is named.
 */
#include "pkg/agent-types/connectors/registry_path.h"

#include <gtest/gtest.h>

namespace quillet::connectors {
namespace {

TEST(ParseRegistryPath, FindsTheHiveAndTheRest) {
    struct Case {
        const char* path;
        RegistryHive hive;
        const char* sub;
        const char* name;
    };
    // The name is the part after the last backslash, or the whole sub-path when there is none, so
    // "HKU\\" gives an empty sub-path and an empty name. Hive words match in any case, in short or
    // long form.
    const Case cases[] = {
        {"HKLM\\SOFTWARE\\Microsoft", RegistryHive::LocalMachine, "SOFTWARE\\Microsoft",
         "Microsoft"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE", RegistryHive::LocalMachine, "SOFTWARE", "SOFTWARE"},
        {"hkey_users\\S-1-5-18\\Software", RegistryHive::Users, "S-1-5-18\\Software", "Software"},
        {"HKU\\", RegistryHive::Users, "", ""},
        {"hkcr\\CLSID", RegistryHive::ClassesRoot, "CLSID", "CLSID"},
        {"HKEY_CLASSES_ROOT\\.txt", RegistryHive::ClassesRoot, ".txt", ".txt"},
        {"Hkcu\\Software\\x y", RegistryHive::CurrentUser, "Software\\x y", "x y"},
        {"HKEY_CURRENT_USER\\Software", RegistryHive::CurrentUser, "Software", "Software"},
        {"HKCC\\System", RegistryHive::CurrentConfig, "System", "System"},
        {"HKEY_CURRENT_CONFIG\\Software", RegistryHive::CurrentConfig, "Software", "Software"},
        // Any other first word stands for HKEY_LOCAL_MACHINE and is dropped.
        {"NOHIVE\\SOFTWARE\\Vendor", RegistryHive::LocalMachine, "SOFTWARE\\Vendor", "Vendor"},
        // Without a separator the whole text is opened under HKEY_LOCAL_MACHINE.
        {"SOFTWARE", RegistryHive::LocalMachine, "SOFTWARE", "SOFTWARE"},
    };
    // Every row is checked even after a failure, since EXPECT does not stop the loop.
    for (const auto& c : cases) {
        RegistryPath p = ParseRegistryPath(c.path);
        EXPECT_EQ(p.hive, c.hive) << c.path;
        EXPECT_EQ(p.subPath, c.sub) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
    }
}

TEST(RegistryPathInView, ReplacesTheMarkerOnce) {
    // "%s" is the view marker: false drops it, and true puts Wow6432Node and a backslash in its
    // place.
    const std::string path = "HKLM\\SOFTWARE\\%sMicrosoft\\Internet Explorer";
    EXPECT_EQ(RegistryPathInView(path, false), "HKLM\\SOFTWARE\\Microsoft\\Internet Explorer");
    EXPECT_EQ(RegistryPathInView(path, true),
              "HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer");
    // A path without the marker comes back unchanged in either view.
    EXPECT_EQ(RegistryPathInView("HKLM\\SOFTWARE", true), "HKLM\\SOFTWARE");
}

// Encodes as little-endian UTF-16, low byte first, with a two-byte NUL unless terminator is false;
// u"ab" gives {'a', 0, 'b', 0, 0, 0}.
std::vector<uint8_t> Utf16(const std::u16string& s, bool terminator = true) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminator) out.insert(out.end(), {0, 0});
    return out;
}

TEST(RegistryValueText, GivesEachTypeItsText) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
        const char* want;  // nullptr: no text
    };
    // Types are the Windows registry type numbers: 1 text, 2 expandable text, 3 binary as Base64,
    // 4 DWORD and 11 QWORD as decimal. A DWORD reads little-endian, so {0x01, 0x02, 0, 0} is 1 + 2
    // * 256 = 513. A QWORD is signed, so eight 0xFF bytes are -1. Short data and types 0, 5, 6 and
    // 7 give no text.
    const std::vector<Case> cases = {
        {"text", 1, Utf16(u"Grüße"), "Grüße"},
        {"text without terminator", 1, Utf16(u"abc", false), "abc"},
        {"text up to the first NUL", 1, Utf16(std::u16string(u"ab\0cd", 5)), "ab"},
        {"empty text", 1, {}, ""},
        {"expandable text is not expanded", 2, Utf16(u"%windir%\\x"), "%windir%\\x"},
        {"binary 1 2 3", 3, {1, 2, 3}, "AQID"},
        {"binary padded once", 3, {1, 2}, "AQI="},
        {"binary padded twice", 3, {0xFF}, "/w=="},
        {"binary empty", 3, {}, ""},
        {"dword max", 4, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"dword little endian", 4, {0x01, 0x02, 0, 0}, "513"},
        {"dword too short", 4, {1, 2}, nullptr},
        {"qword signed", 11, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {"qword 2^63", 11, {0, 0, 0, 0, 0, 0, 0, 0x80}, "-9223372036854775808"},
        {"qword small", 11, {42, 0, 0, 0, 0, 0, 0, 0}, "42"},
        {"qword too short", 11, {1, 2, 3, 4}, nullptr},
        {"multi text", 7, Utf16(u"a\0b\0", true), nullptr},
        {"none", 0, {}, nullptr},
        {"big endian dword", 5, {0, 0, 0, 1}, nullptr},
        {"link", 6, {}, nullptr},
    };
    for (const auto& c : cases) {
        auto got = RegistryValueText(c.type, c.data);
        // A null want means the row must fail, whatever the error says.
        if (c.want == nullptr) {
            EXPECT_FALSE(got.ok()) << c.name;
        } else {
            // ASSERT rather than EXPECT, so value() is never taken from a failed result.
            ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().Text();
            EXPECT_EQ(got.value(), c.want) << c.name;
        }
    }
    // The failure for an unsupported type carries the type number in its exact message.
    EXPECT_EQ(RegistryValueText(7, {}).error().Text(), "We dont support type: 7");
}

}  // namespace
}  // namespace quillet::connectors
