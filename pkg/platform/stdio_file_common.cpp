#include "pkg/platform/stdio_file.h"

namespace quillet::platform {

bool StdioWriteAndClose(StdioFile f, std::string_view data) {
    if (!f) return false;
    const bool written =
        data.empty() || std::fwrite(data.data(), 1, data.size(), f.Get()) == data.size();
    return std::fclose(f.Release()) == 0 && written;
}

}  // namespace quillet::platform
