// Directories and files that hold what a local service and the agent share:
// created for their owner alone (and, on Windows, administrators and SYSTEM),
// and trusted only when their owner is this user or an administrator, so that
// no other local user can stand in for the service.
#pragma once

#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// Creates the directory (not its parents) with access for its owner only
// (POSIX mode 0700; on Windows a protected list granting the current user,
// Administrators and SYSTEM). An existing directory is left as it is.
result::Error CreatePrivateDirectory(const std::string& path);

// Refuses a path (not followed when it is a link) whose owner is neither the
// current user nor the system's administrator (root; Administrators or
// SYSTEM). A path that does not exist passes.
result::Error CheckTrustedOwner(const std::string& path);

}  // namespace quillet::platform
