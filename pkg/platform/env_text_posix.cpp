// The native build reads no product paths of Windows: the text stays as
// written. Variables are the process's own.
#include "pkg/platform/env_text.h"

#include <cstdlib>

namespace quillet::platform {

result::Result<std::string> ExpandEnvironmentText(std::string_view text) {
    return std::string(text);
}

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos)
        return std::nullopt;
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace quillet::platform
