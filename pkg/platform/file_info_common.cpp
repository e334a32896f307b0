/*
 * PathElements splits a path on kPathSeparators and drops the empty pieces that repeated, leading
 * or trailing separators would give.
 */
#include "pkg/platform/file_info.h"

namespace quillet::platform {

std::vector<std::string> PathElements(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find_first_of(kPathSeparators, start);
        if (end == std::string::npos) end = path.size();
        // Empty pieces are skipped, so "/a//b/c/" gives "a", "b", "c" and "/" gives nothing.
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace quillet::platform
