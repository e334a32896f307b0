/*
 * POSIX form of ReplaceFileContent: the new content goes into a ".tmp" file beside the target and
 * is flushed and closed. Only then is that file renamed over the target. Because rename within one
 * directory swaps the name in one step, a reader sees either the old file or the whole new one. On
 * any failure the temporary file is unlinked.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pkg/platform/file_replace.h"
#include "pkg/platform/unique_fd_posix.h"

namespace quillet::platform {

namespace {

// Takes the code as a parameter because callers must capture errno before anything else runs that
// could change it.
result::Error Failure(const std::string& what, int code) {
    return result::Error(what + ": " + std::strerror(code));
}

result::Error WriteAndSync(const std::string& path, std::string_view content) {
    // O_TRUNC empties a temporary file left by an earlier failed run, rather than writing over
    // only part of it.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return Failure("create " + path, errno);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd.Get(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO is reported in its place.
            const int code = n < 0 ? errno : EIO;
            return Failure("write " + path, code);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd.Get()) != 0) {
        const int code = errno;
        return Failure("flush " + path, code);
    }
    // The last close is the file's own: its failure is the write's.
    if (::close(fd.Release()) != 0) return Failure("close " + path, errno);
    return {};
}

}  // namespace

std::string ReplacementPath(const std::string& path) {
    return path + ".tmp";
}

result::Error ReplaceFileContent(const std::string& path, std::string_view content) {
    const std::string temp = ReplacementPath(path);
    result::Error err = WriteAndSync(temp, content);
    if (!err && std::rename(temp.c_str(), path.c_str()) != 0) {
        err = Failure("rename " + temp + " to " + path, errno);
    }
    // This runs after either a write failure or a rename failure, so a partly written temporary
    // file never stays behind.
    if (err) ::unlink(temp.c_str());
    return err;
}

}  // namespace quillet::platform
