#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

// Hyper-V guests: not collected yet.
std::vector<std::shared_ptr<types::Payload>> windowsModule::CollectContainersInformation(
    types::Device&) {
    using List = std::vector<std::shared_ptr<types::Payload>>;
    return Guarded(List{}, [] { return List{}; });
}

}  // namespace quillet::windows
