#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

// Network interfaces, addresses, subnets and team links: not collected yet.
common::NetworkData windowsModule::CollectNetworkData() {
    return Guarded(common::NetworkData{}, [] { return common::NetworkData{}; });
}

}  // namespace quillet::windows
