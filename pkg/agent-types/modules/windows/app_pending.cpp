// Application discoverers that are not built yet: they find nothing.
#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

std::shared_ptr<types::WebServerData> windowsModule::GetIIS7() {
    return nullptr;
}
std::shared_ptr<types::WebServerData> windowsModule::GetIIS() {
    return nullptr;
}
std::shared_ptr<types::WebServerData> windowsModule::GetApache() {
    return nullptr;
}

}  // namespace quillet::windows
