// The decision of the program check on one object (a file or a folder), from
// the owner and access list that the system reports for it.
#pragma once

#include <windows.h>

#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// True when the owner is Administrators, SYSTEM or TrustedInstaller and no
// other account holds a right that changes what a path leads to: for a file,
// writing, deleting, re-owning or re-permissioning it; for a folder, adding or
// deleting its entries, or re-owning or re-permissioning it. Inherit-only
// entries do not count; no access list at all means everyone may. An error
// (naming what) when the descriptor cannot be read.
result::Result<bool> OnlyTrustedMayChange(PSECURITY_DESCRIPTOR sd, bool folder,
                                          const std::string& what);

}  // namespace quillet::platform
