/*
 * The POSIX side of private directories. mkdir uses mode 0700, and any existing entry counts as
 * success.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pkg/platform/private_dir.h"

namespace quillet::platform {

result::Error CreatePrivateDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return {};
    return result::Error("mkdir " + path + ": " + std::strerror(errno));
}

result::Error CheckTrustedOwner(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return result::Error("stat " + path + ": " + std::strerror(errno));
    }
    // lstat does not follow a link, so the link's own owner is checked; only the effective user
    // and root (uid 0) pass.
    if (st.st_uid == ::geteuid() || st.st_uid == 0) return {};
    return result::Error(path + " belongs to another user (uid " + std::to_string(st.st_uid) +
                         "); refused");
}

}  // namespace quillet::platform
