#include "pkg/platform/machine_id.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::platform {
namespace {

// The tables as Windows hands them out: the header (calling method, major
// and minor version, DMI revision, length of the structures), then the
// structures.
std::string Tables(int major, int minor, const std::string& structures, size_t length) {
    std::string raw = {'\0', static_cast<char>(major), static_cast<char>(minor), '\0'};
    for (int i = 0; i < 4; ++i) raw += static_cast<char>((length >> (8 * i)) & 0xff);
    return raw + structures;
}
std::string Tables(int major, int minor, const std::string& structures) {
    return Tables(major, minor, structures, structures.size());
}

// A structure: type, formatted length, handle, the rest of its formatted
// part, then its strings (each ending in NUL) and one more NUL.
std::string Structure(int type, const std::string& body, const std::string& strings = "") {
    std::string s = {static_cast<char>(type), static_cast<char>(4 + body.size()), '\x01', '\0'};
    s += body;
    s += strings.empty() ? std::string(2, '\0') : strings + '\0';
    return s;
}

std::string Bytes(int first, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>(first + i);
    return out;
}

// The System Information structure: four string numbers, the UUID (bytes
// 0x00 to 0x0f here), the wake-up type.
std::string SystemInformation() {
    return Structure(1, std::string("\x01\x02\x00\x03", 4) + Bytes(0, 16) + '\x06',
                     std::string("Maker\0Model\0SN-1\0", 17));
}

const std::string kBios = Structure(0, std::string(14, '\x01'), std::string("Firmware\0v1\0", 12));
const std::string kEnd = Structure(127, "");

TEST(SmbiosSystemUuid, ReadsTheSystemInformation) {
    struct Case {
        const char* name;
        std::string raw;
        std::string want;  // "" : an error
    } cases[] = {
        {"version 3.4, first groups stored least significant byte first",
         Tables(3, 4, kBios + SystemInformation() + kEnd), "03020100-0504-0706-0809-0a0b0c0d0e0f"},
        {"version 2.6", Tables(2, 6, SystemInformation()), "03020100-0504-0706-0809-0a0b0c0d0e0f"},
        {"version 2.4, stored in order", Tables(2, 4, kBios + SystemInformation()),
         "00010203-0405-0607-0809-0a0b0c0d0e0f"},
        {"a structure without strings first",
         Tables(3, 0, Structure(4, std::string(20, '\x02')) + SystemInformation()),
         "03020100-0504-0706-0809-0a0b0c0d0e0f"},
        {"no header", std::string(7, '\0'), ""},
        {"no structures", Tables(3, 0, ""), ""},
        {"the end of the table first", Tables(3, 0, kEnd + SystemInformation()), ""},
        {"a System Information structure of version 2.0 (no UUID)",
         Tables(2, 0, Structure(1, std::string("\x01\x02\x00\x03", 4))), ""},
        {"cut inside the UUID", Tables(3, 0, SystemInformation().substr(0, 14)), ""},
        {"the length ends before the structure",
         Tables(3, 0, kBios + SystemInformation(), kBios.size() + 10), ""},
        {"a formatted length below the header", Tables(3, 0, std::string("\x01\x02\x00\x00", 4)),
         ""},
        {"strings without their last NUL", Tables(3, 0, kBios.substr(0, kBios.size() - 1)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        result::Result<std::string> uuid = SmbiosSystemUuid(c.raw);
        if (c.want.empty()) {
            EXPECT_FALSE(uuid.ok()) << uuid.value();
        } else {
            ASSERT_TRUE(uuid.ok()) << uuid.error().Text();
            EXPECT_EQ(uuid.value(), c.want);
        }
    }
}

}  // namespace
}  // namespace quillet::platform
