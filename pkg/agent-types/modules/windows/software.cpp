#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

// Installed software: not collected yet.
std::vector<types::SoftwareData> windowsModule::CollectSoftware() {
    return Guarded(std::vector<types::SoftwareData>{},
                   [] { return std::vector<types::SoftwareData>{}; });
}

}  // namespace quillet::windows
