// The native build reads no product paths of Windows: the text stays as written.
#include "pkg/platform/env_text.h"

namespace quillet::platform {

result::Result<std::string> ExpandEnvironmentText(std::string_view text) {
    return std::string(text);
}

}  // namespace quillet::platform
