#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

// Service ports and processes: not collected yet.
std::vector<types::ServicePortsData> windowsModule::CollectServicePorts(
    std::vector<types::ServiceData>&, std::vector<types::IP>&, bool) {
    return Guarded(std::vector<types::ServicePortsData>{},
                   [] { return std::vector<types::ServicePortsData>{}; });
}

}  // namespace quillet::windows
