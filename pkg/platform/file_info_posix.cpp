/*
 * The POSIX calls answer each question about a path: stat and lstat for kinds, realpath for
 * canonical paths, unlink for removal and chmod for permissions. KindOfStat maps the stat results,
 * and errno on failure, to FileKind.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pkg/platform/file_info.h"
#include "pkg/platform/unique_any.h"

namespace quillet::platform {

namespace {

FileKind KindOfStat(int rc, const struct stat& st) {
    // errno must still be the one the stat call set. ENOTDIR covers a path whose folder on the way
    // is a regular file, which counts as missing; other errors, such as EACCES, give Unknown.
    if (rc != 0) return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Directory;
    return FileKind::Other;
}

}  // namespace

FileKind KindOf(const std::string& path) {
    struct stat st {};
    const int rc = ::stat(path.c_str(), &st);
    return KindOfStat(rc, st);
}

FileKind EntryKindOf(const std::string& path) {
    struct stat st {};
    const int rc = ::lstat(path.c_str(), &st);
    return KindOfStat(rc, st);
}

result::Result<std::string> CanonicalPath(const std::string& path) {
    // realpath allocates the result when it is given a null buffer. The wrapper frees it with free
    // once the string has been copied.
    const UniqueAny<FreedPointerTraits<char, &::free>> real(::realpath(path.c_str(), nullptr));
    if (!real) return result::Error(std::strerror(errno));
    return std::string(real.Get());
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool SetOwnerWritableWorldReadable(const std::string& path) {
    // 0644 sets owner read and write and read-only for group and others, replacing any other
    // permission bits.
    return ::chmod(path.c_str(), 0644) == 0;
}

}  // namespace quillet::platform
