#include "pkg/nvx-shared/unixsocket/unixsocket.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace quillet::unixsocket {

namespace fs = std::filesystem;

std::string SocketName(const std::string& kind, const std::string& fileName) {
    std::string dir;
    if (kind == "kq") {
        dir = "/opt/kq/socks/";
    } else if (kind == "shell") {
        dir = "/opt/shell/socks/";
    } else {
        return "";
    }
    std::error_code ec;
    fs::path p(dir);
    if (!fs::is_directory(p, ec)) {
        // Create each missing level with no access for others; failures are
        // not reported (the caller's connect will fail instead).
        std::vector<fs::path> missing;
        for (fs::path q = p.parent_path(); !q.empty() && !fs::exists(q, ec); q = q.parent_path()) {
            missing.push_back(q);
            if (q == q.root_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (fs::create_directory(*it, ec)) {
                fs::permissions(*it, fs::perms::owner_all | fs::perms::group_all,
                                fs::perm_options::replace, ec);
            }
        }
    }
    return dir + fileName;
}

}  // namespace quillet::unixsocket
