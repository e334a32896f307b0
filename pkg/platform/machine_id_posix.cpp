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

}  // namespace quillet::platform
