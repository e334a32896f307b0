// The host-wide switch file that turns on debug and diagnostic logging
// without any option: {"options":{"debug":false,"console":"","diagnostic_mode":false}}.
#pragma once

#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::nvxlogger {

struct GlobalOptions {
    bool debug = false;
    std::string console;
    bool diagnostic_mode = false;
};

// The file's path: "/opt/kq/configs/nvxlogger.json" (on Windows relative to
// the root of the current drive).
std::string GlobalConfigPath();
// Points the switch file elsewhere (tests); an empty path restores the default.
void SetGlobalConfigPath(const std::string& path);

// Reads the switch file. A missing or empty file is written with the
// defaults; a file that cannot be read or decoded gives the defaults (or what
// was decoded before the failure) with the error.
result::Result<GlobalOptions> GetGlobalConfiguration();

}  // namespace quillet::nvxlogger
