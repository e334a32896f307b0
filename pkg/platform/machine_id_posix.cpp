#include <unistd.h>

#include <cstdio>

#include "pkg/platform/machine_id.h"
#include "pkg/platform/stdio_file.h"

namespace quillet::platform {

result::Result<std::string> MachineIdentifier() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        StdioFile f = OpenStdio(path, "rb");
        if (!f) continue;
        char buf[128];
        size_t n = std::fread(buf, 1, sizeof buf, f.Get());
        std::string id(buf, n);
        const char* ws = " \t\r\n";
        const size_t b = id.find_first_not_of(ws);
        if (b == std::string::npos) continue;
        id = id.substr(b, id.find_last_not_of(ws) - b + 1);
        for (char& c : id) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return id;
    }
    return result::Error("no machine identifier in /etc/machine-id or /var/lib/dbus/machine-id");
}

result::Result<std::string> SystemUuid() {
    StdioFile f = OpenStdio("/sys/class/dmi/id/product_uuid", "rb");
    if (!f) return result::Error("no system UUID in /sys/class/dmi/id/product_uuid");
    char buf[128];
    std::string id(buf, std::fread(buf, 1, sizeof buf, f.Get()));
    const char* ws = " \t\r\n";
    const size_t b = id.find_first_not_of(ws);
    if (b == std::string::npos) return result::Error("the system UUID is empty");
    id = id.substr(b, id.find_last_not_of(ws) - b + 1);
    for (char& c : id) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return id;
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
