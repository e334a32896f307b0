#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

// Hardware parts: not collected yet.
std::vector<types::Part> windowsModule::CollectParts() {
    return Guarded(std::vector<types::Part>{}, [] { return std::vector<types::Part>{}; });
}

}  // namespace quillet::windows
