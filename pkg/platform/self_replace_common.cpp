#include <string>

#include "pkg/platform/file_info.h"
#include "pkg/platform/self_replace.h"

namespace quillet::platform {

std::string OldExecutablePath(const std::string& exePath) {
    // The system's own separator, as a path join writes it.
    const char joiner = kPathSeparators.back();
    // The folder of the program (kept as it is written), then ".<name>.old".
    const size_t cut = exePath.find_last_of(kPathSeparators);
    std::string dir = cut == std::string::npos ? std::string() : exePath.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? exePath : exePath.substr(cut + 1);
    // "C:\x\agent.exe" keeps "C:\x" and its separator is written anew, as a
    // path join would; a root ("/", "C:\") keeps its own.
    const bool root = dir.size() == 1 || (dir.size() == 3 && dir[1] == ':');
    if (!dir.empty() && !root) dir.back() = joiner;
    return dir + "." + name + ".old";
}

std::string StagedExecutablePath(const std::string& exePath) {
    std::string path = OldExecutablePath(exePath);
    path.replace(path.size() - 4, 4, ".new");
    return path;
}

ReplaceOutcome ReplaceExecutable(const std::string& exePath, std::string_view image) {
    result::Result<std::string> staged = StageExecutable(exePath, image);
    if (!staged.ok()) return ReplaceOutcome{staged.error(), {}};
    return SwapInStagedExecutable(exePath);
}

}  // namespace quillet::platform
