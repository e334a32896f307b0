// Replacing a small file's content as one step: a reader, or the next start
// after a crash, finds either the old content or all of the new one.
#pragma once

#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// The temporary file that ReplaceFileContent writes beside path.
std::string ReplacementPath(const std::string& path);

// Writes content to ReplacementPath(path) (natively with mode 0644), flushes
// it to the disk and renames it over path, which need not exist. On failure
// the temporary file is removed and path is left as it was.
result::Error ReplaceFileContent(const std::string& path, std::string_view content);

}  // namespace quillet::platform
