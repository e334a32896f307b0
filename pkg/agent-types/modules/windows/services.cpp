#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

// Services, network shares and last logins: not collected yet.
std::vector<types::ServiceData> windowsModule::CollectServices(bool) {
    return Guarded(std::vector<types::ServiceData>{},
                   [] { return std::vector<types::ServiceData>{}; });
}

std::vector<types::NetworkShareData> windowsModule::CollectNetworkShares() {
    return Guarded(std::vector<types::NetworkShareData>{},
                   [] { return std::vector<types::NetworkShareData>{}; });
}

void windowsModule::GetLastLogin(types::Payload&) {
    GuardedStep([] {});
}

}  // namespace quillet::windows
