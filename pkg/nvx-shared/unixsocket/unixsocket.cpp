#include "pkg/nvx-shared/unixsocket/unixsocket.h"

#include "pkg/platform/file_info.h"
#include "pkg/platform/private_dir.h"

#include <string>
#include <vector>

namespace quillet::unixsocket {

namespace {

// The path without its last element: "/a/b/" gives "/a/b", "/a/b" gives "/a",
// "/a" gives "/" and "/" (or a path without a separator) gives "".
std::string ParentOf(const std::string& p) {
    const size_t cut = p.find_last_of(platform::kPathSeparators);
    if (cut == std::string::npos) return std::string();
    if (cut == 0) return p.size() > 1 ? p.substr(0, 1) : std::string();
    return p.substr(0, cut);
}

std::string& Root() {
    static std::string root;
    return root;
}
}  // namespace

void SetSocketRootForTests(const std::string& root) {
    Root() = root;
}

std::string SocketName(const std::string& kind, const std::string& fileName) {
    std::string dir;
    if (kind == "kq") {
        dir = "/opt/kq/socks/";
    } else if (kind == "shell") {
        dir = "/opt/shell/socks/";
    } else {
        return "";
    }
    dir = Root() + dir;
    if (platform::KindOf(dir) != platform::FileKind::Directory) {
        // Create each missing level for its owner alone; failures are not
        // reported (the caller's connect will fail instead).
        std::vector<std::string> missing;
        for (std::string q = ParentOf(dir); !q.empty(); q = ParentOf(q)) {
            const platform::FileKind kind = platform::KindOf(q);
            if (kind != platform::FileKind::Missing && kind != platform::FileKind::Unknown) break;
            missing.push_back(q);
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            (void)platform::CreatePrivateDirectory(*it);  // unreported: the connect fails instead
        }
    }
    return dir + fileName;
}

result::Error CheckSocketOwner(const std::string& socketPath) {
    size_t slash = socketPath.find_last_of("/\\");
    if (slash != std::string::npos) {
        if (result::Error e = platform::CheckTrustedOwner(socketPath.substr(0, slash))) return e;
    }
    return platform::CheckTrustedOwner(socketPath);
}

}  // namespace quillet::unixsocket
