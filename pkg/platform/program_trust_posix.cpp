// The native build runs no product programs.
#include "pkg/platform/program_trust.h"

namespace quillet::platform {

// Each function in this file returns an error without touching the system, so on this platform no
// program is ever found or judged trusted.
result::Result<bool> WritableOnlyByAdministrators(std::string_view) {
    return result::Error("access lists are not read on this platform");
}

// The name goes into the message only so the caller's log says which lookup failed.
result::Result<std::string> FindProgramOnPath(std::string_view name) {
    return result::Error("no program " + std::string(name) + " on this platform");
}

result::Result<std::string> MakePrivateDirectory(std::string_view) {
    return result::Error("no private directory on this platform");
}

result::Error WriteNewFile(const std::string&, std::string_view) {
    return result::Error("no private files on this platform");
}

result::Error RemovePrivateDirectory(const std::string&) {
    return result::Error("no private directory on this platform");
}

}  // namespace quillet::platform
