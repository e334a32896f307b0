#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

// Database, generic and web-server applications: not discovered yet.
std::vector<std::shared_ptr<types::DataBaseData>> windowsModule::GetDatabaseApplications() {
    using List = std::vector<std::shared_ptr<types::DataBaseData>>;
    return Guarded(List{}, [] { return List{}; });
}

std::vector<types::GenericApplicationData> windowsModule::GetGenericApplications() {
    using List = std::vector<types::GenericApplicationData>;
    return Guarded(List{}, [] { return List{}; });
}

std::vector<types::WebServerData> windowsModule::GetWebserver() {
    using List = std::vector<types::WebServerData>;
    return Guarded(List{}, [] { return List{}; });
}

}  // namespace quillet::windows
