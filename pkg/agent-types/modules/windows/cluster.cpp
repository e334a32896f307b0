#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

// Failover cluster, resource monitoring, hosts file and application-component
// configuration files: not collected yet.
std::shared_ptr<types::Payload> windowsModule::GetClusterInformation() {
    return Guarded(std::shared_ptr<types::Payload>(),
                   [] { return std::shared_ptr<types::Payload>(); });
}

types::MonitoringInfo windowsModule::CollectMonitoringInfo(const std::vector<std::string>&) {
    return Guarded(types::MonitoringInfo{}, [] { return types::MonitoringInfo{}; });
}

void windowsModule::GetHosts(types::Payload&) {
    GuardedStep([] {});
}

void windowsModule::GetAppCompCfgs(const std::string&, const std::string&, bool,
                                   types::AppCompCfgData&) {
    GuardedStep([] {});
}

}  // namespace quillet::windows
