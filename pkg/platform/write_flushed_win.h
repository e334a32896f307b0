// A new file written whole and flushed to the disk before it is used.
#pragma once

#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// Creates path (or empties it), writes content and flushes it; the error
// names the step that failed.
result::Error WriteFlushed(const std::wstring& path, std::string_view content);

// The error of the last system call that failed, after what was tried.
result::Error LastSystemError(const std::string& what);

}  // namespace quillet::platform
