#include "pkg/nvx-shared/unixsocket/unixsocket.h"

#include "pkg/platform/private_dir.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace quillet::unixsocket {

namespace fs = std::filesystem;

namespace {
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
    std::error_code ec;
    fs::path p(dir);
    if (!fs::is_directory(p, ec)) {
        // Create each missing level for its owner alone; failures are not
        // reported (the caller's connect will fail instead).
        std::vector<fs::path> missing;
        for (fs::path q = p.parent_path(); !q.empty() && !fs::exists(q, ec); q = q.parent_path()) {
            missing.push_back(q);
            if (q == q.root_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            std::u8string u = it->u8string();
            platform::CreatePrivateDirectory(std::string(u.begin(), u.end()));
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
