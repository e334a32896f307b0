#include <unistd.h>

#include <cstdio>
#include <optional>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/platform/machine_id.h"
#include "pkg/platform/stdio_file.h"

namespace quillet::platform {

namespace {

// The first 128 bytes of a small system file, without the blanks around
// them, in lower case (empty when it holds only blanks); none when the file
// cannot be opened.
std::optional<std::string> SmallFileText(const char* path) {
    StdioFile f = OpenStdio(path, "rb");
    if (!f) return std::nullopt;
    char buf[128];
    std::string id(buf, std::fread(buf, 1, sizeof buf, f.Get()));
    return unicode::AsciiLower(unicode::TrimCharsView(id, " \t\r\n"));
}

}  // namespace

result::Result<std::string> MachineIdentifier() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto id = SmallFileText(path); id && !id->empty()) return *id;
    }
    return result::Error("no machine identifier in /etc/machine-id or /var/lib/dbus/machine-id");
}

result::Result<std::string> SystemUuid() {
    auto id = SmallFileText("/sys/class/dmi/id/product_uuid");
    if (!id) return result::Error("no system UUID in /sys/class/dmi/id/product_uuid");
    if (id->empty()) return result::Error("the system UUID is empty");
    return *id;
}

result::Result<std::string> ComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return result::Error("no host name");
    return std::string(name);
}

result::Result<std::string> SystemVolumeSerial() {
    return result::Error("no volume serial numbers on this platform");
}

}  // namespace quillet::platform
