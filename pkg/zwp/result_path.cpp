/*
 * Checks a file path named by the discovery service before the agent touches it. It refuses an
 * empty path, a path containing NUL, and anything that is not a regular file. It then
 * canonicalizes both the results directory and the file and compares their path elements, so the
 * file must resolve strictly below the directory. RemoveResultFile does no checking of its own.
 */
#include "pkg/zwp/result_path.h"

#include <vector>

#include "pkg/platform/file_info.h"

namespace quillet::zwp {

result::Result<std::string> CheckResultPath(const std::string& path,
                                            const std::string& resultsDir) {
    // Refused before any platform call, because C-string APIs would read the path only up to an
    // embedded NUL.
    if (path.empty() || path.find('\0') != std::string::npos) {
        return result::Error("result file path is empty or invalid");
    }
    if (platform::EntryKindOf(path) != platform::FileKind::Regular) {
        return result::Error("result file is not a regular file: " + path);
    }
    auto dir = platform::CanonicalPath(resultsDir);
    if (!dir.ok())
        return result::Error("results directory " + resultsDir + ": " + dir.error().Text());
    auto real = platform::CanonicalPath(path);
    if (!real.ok()) return result::Error("result file " + path + ": " + real.error().Text());
    // The canonical file must lie below the canonical directory, element by
    // element (a sibling "results-x" is not inside "results").
    const std::vector<std::string> d = platform::PathElements(dir.value());
    const std::vector<std::string> f = platform::PathElements(real.value());
    // Example: directory {"var","results"} against file {"var","results-x","a"} differs at i=1 and
    // is refused, while {"var","results","a"} matches every element and passes.
    for (size_t i = 0; i < d.size(); ++i) {
        if (i >= f.size() || d[i] != f[i]) {
            return result::Error("result file is outside the results directory: " + path);
        }
    }
    // All elements matched and the counts are equal, so the file resolved to the directory itself.
    if (f.size() == d.size()) return result::Error("result file is the results directory: " + path);
    return std::move(real).value();
}

void RemoveResultFile(const std::string& checkedPath) {
    platform::RemoveFile(checkedPath);
}

}  // namespace quillet::zwp
