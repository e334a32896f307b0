/*
 * Reads the target of /proc/self/exe as the running executable's path; empty on any error.
 */
#include <filesystem>
#include <string>
#include <system_error>

#include "cmd/quillet/config_block.h"

namespace quillet::cmd {

std::string ModulePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace quillet::cmd
