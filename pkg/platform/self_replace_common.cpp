#include <filesystem>
#include <string>

#include "pkg/platform/self_replace.h"

namespace quillet::platform {

std::string OldExecutablePath(const std::string& exePath) {
    std::filesystem::path p(std::u8string(exePath.begin(), exePath.end()));
    std::filesystem::path old = p.parent_path() / (u8"." + p.filename().u8string() + u8".old");
    std::u8string u = old.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace quillet::platform
