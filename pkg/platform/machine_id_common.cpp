/*
 * Finds the system UUID in raw SMBIOS tables. The 8-byte header gives the version and the length
 * of the structures, and the structures are walked one at a time: each is a formatted part
 * followed by strings that end in two NUL bytes. The walk stops at a System Information structure
 * long enough to hold the UUID. The version decides the byte order in which GuidText writes the
 * sixteen bytes.
 */
#include <cstdint>

#include "pkg/platform/guid_text.h"
#include "pkg/platform/machine_id.h"

namespace quillet::platform {

namespace {

constexpr size_t kHeader = 8;  // calling method, major, minor, DMI revision, length
constexpr uint8_t kSystemInformation = 1;
constexpr uint8_t kEndOfTable = 127;
constexpr size_t kUuidOffset = 8;
constexpr size_t kUuidEnd = kUuidOffset + 16;

}  // namespace

result::Result<std::string> SmbiosSystemUuid(std::string_view raw) {
    if (raw.size() < kHeader) return result::Error("SMBIOS tables: no header");
    const auto byte = [&raw](size_t at) { return static_cast<uint8_t>(raw[at]); };
    const uint8_t major = byte(1), minor = byte(2);
    const uint32_t length = static_cast<uint32_t>(byte(4)) | static_cast<uint32_t>(byte(5)) << 8 |
                            static_cast<uint32_t>(byte(6)) << 16 |
                            static_cast<uint32_t>(byte(7)) << 24;
    std::string_view table = raw.substr(kHeader);
    // A length shorter than the data cuts the table there; a longer one is ignored, so the walk
    // never reads past raw.
    if (length < table.size()) table = table.substr(0, length);
    size_t at = 0;
    while (at + 4 <= table.size()) {
        const uint8_t type = static_cast<uint8_t>(table[at]);
        const size_t formatted = static_cast<uint8_t>(table[at + 1]);
        if (formatted < 4 || at + formatted > table.size()) break;
        if (type == kSystemInformation && formatted >= kUuidEnd) {
            // Since 2.6 the first three groups are stored little-endian.
            const bool swapped = major > 2 || (major == 2 && minor >= 6);
            return GuidText(table.substr(at + kUuidOffset, 16),
                            swapped ? GuidOrder::Mixed : GuidOrder::InOrder);
        }
        if (type == kEndOfTable) break;
        // The strings of the structure follow its formatted part, ending in
        // two NUL bytes.
        size_t next = at + formatted;
        while (next + 1 < table.size() && (table[next] != '\0' || table[next + 1] != '\0')) ++next;
        // This skips the two NULs. If the strings run off the end of the table, at ends past
        // table.size() and the loop stops.
        at = next + 2;
    }
    return result::Error("SMBIOS tables: no system UUID");
}

}  // namespace quillet::platform
