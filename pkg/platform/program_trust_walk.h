// The walk of the program check: the object at a full path, then each folder
// above it up to the root, each judged by the caller (on Windows from the
// owner and access list the system reports for it).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// Whether only trusted accounts may change one object, a folder when folder
// is set; an error when its owner or access list cannot be read.
using ObjectTrust = std::function<result::Result<bool>(const std::string& path, bool folder)>;

// True when trust holds for the object at fullPath (a folder when folder is
// set) and for every folder above it, up to the drive root ("C:\"); false
// from the first object it fails for, and the error of the first object that
// cannot be judged. Both separators, "\" and "/", divide the path.
result::Result<bool> TrustedUpToRoot(std::string_view fullPath, bool folder,
                                     const ObjectTrust& trust);

}  // namespace quillet::platform
