/*
 * Judges the object at the given path, then each folder above it. The walk stops at the first
 * object that fails or errors, and every parent after the first is judged as a folder.
 */
#include "pkg/platform/program_trust_walk.h"

namespace quillet::platform {

result::Result<bool> TrustedUpToRoot(std::string_view fullPath, bool folder,
                                     const ObjectTrust& trust) {
    std::string current(fullPath);
    while (!current.empty()) {
        auto ok = trust(current, folder);
        if (!ok.ok() || !ok.value()) return ok;
        size_t cut = current.find_last_of("\\/");
        if (cut == std::string::npos) break;
        // "C:\dir" -> "C:\", and the root ends the walk.
        std::string parent = current.substr(0, cut);
        // Example: "C:\" cuts to "C:", which becomes "C:\" again, equal to current, so the walk
        // ends after judging the root.
        if (parent.size() == 2 && parent[1] == ':') parent += '\\';
        if (parent == current || parent.empty()) break;
        current = std::move(parent);
        folder = true;
    }
    return true;
}

}  // namespace quillet::platform
