#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

// Mount points, volumes and BitLocker states: not collected yet.
std::vector<types::MountPoint> windowsModule::CollectMountPoints() {
    return Guarded(std::vector<types::MountPoint>{},
                   [] { return std::vector<types::MountPoint>{}; });
}

}  // namespace quillet::windows
