// Application discoverers that are not built yet: they find nothing.
#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

std::shared_ptr<types::GenericApplicationData> windowsModule::GetTomcat() {
    return nullptr;
}
std::shared_ptr<types::GenericApplicationData> windowsModule::GetColdFusion() {
    return nullptr;
}
std::shared_ptr<types::GenericApplicationData> windowsModule::GetJboss() {
    return nullptr;
}

}  // namespace quillet::windows
