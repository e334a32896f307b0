/*
 * Implements the logger's file operations on POSIX descriptors. Each descriptor is held in a
 * UniqueFd, and every open passes O_CLOEXEC so the descriptor is not inherited across exec. The
 * append file and the whole-file writer share WriteAll. Errors name the failing call and path,
 * followed by the errno text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "pkg/nvx-shared/nvxlogger/file_io.h"
#include "pkg/platform/unique_fd_posix.h"

namespace quillet::nvxlogger {
namespace {

using platform::UniqueFd;

// Builds "<what> <path>: <errno text>", for example "open /var/log/a.log: Permission denied".
result::Error Errno(const std::string& what, const std::string& path) {
    return result::Error(what + " " + path + ": " + std::strerror(errno));
}

// A write may take only part of the data or be interrupted by a signal, so the loop retries on
// EINTR and moves past what was written until nothing is left.
result::Error WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return result::Error(std::string("write: ") + std::strerror(errno));
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

class PosixAppendFile : public AppendFile {
  public:
    explicit PosixAppendFile(UniqueFd fd) : fd_(std::move(fd)) {}
    result::Error Write(std::string_view data) override { return WriteAll(fd_.Get(), data); }
    result::Error Sync() override {
        if (::fsync(fd_.Get()) != 0)
            return result::Error(std::string("sync: ") + std::strerror(errno));
        return {};
    }

  private:
    UniqueFd fd_;
};

}  // namespace

result::Result<std::unique_ptr<AppendFile>> OpenAppend(const std::string& path) {
    // O_APPEND makes each write land at the current end of file, even when another process has
    // appended in the meantime.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd) return Errno("open", path);
    return std::unique_ptr<AppendFile>(new PosixAppendFile(std::move(fd)));
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

result::Error MakeDirectory(const std::string& path) {
    // Every missing parent too, like mkdir -p.
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts one past pos, so a leading "/" is never a cut point: for
        // "/var/log/app" the prefixes tried are "/var", "/var/log" and "/var/log/app". Existing
        // directories are skipped, and EEXIST from a concurrent creator is not an error.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || IsDirectory(partial)) continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return Errno("mkdir", partial);
    }
    return {};
}

result::Result<std::string> ReadWholeFile(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Errno("open", path);
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Errno("read", path);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

result::Error WriteWholeFile(const std::string& path, std::string_view data) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return Errno("open", path);
    return WriteAll(fd.Get(), data);
}

}  // namespace quillet::nvxlogger
