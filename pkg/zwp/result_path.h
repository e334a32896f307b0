// The result files that the discovery service names in its answers: only a
// regular file inside the service's results directory is ever read or
// removed, so an answer cannot make the agent read or delete anything else.
#pragma once

#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::zwp {

// The canonical path of the file when it is a regular file (not a link)
// inside resultsDir, after resolving links, "." and ".."; otherwise an error.
result::Result<std::string> CheckResultPath(const std::string& path, const std::string& resultsDir);

// Removes a file that CheckResultPath accepted; failures are ignored.
void RemoveResultFile(const std::string& checkedPath);

}  // namespace quillet::zwp
