/*
 * Lock opens the file read-only and polls flock until it gets the lock or the deadline passes.
 * ReadAll then reads from the descriptor's current offset. Close unlocks and closes, so ending or
 * resetting file_ releases the lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "pkg/platform/file_lock.h"

namespace quillet::platform {

bool LockedFile::FileTraits::Valid(intptr_t file) {
    return file >= 0;
}

void LockedFile::FileTraits::Close(intptr_t file) {
    ::flock(static_cast<int>(file), LOCK_UN);
    ::close(static_cast<int>(file));
}

result::Result<LockedFile> LockedFile::Lock(const std::string& path,
                                            std::chrono::steady_clock::time_point deadline) {
    // O_NOFOLLOW makes the open fail when the last path element is a symbolic link. O_CLOEXEC
    // keeps the descriptor out of child programs.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return result::Error("open " + path + ": " + std::strerror(errno));
    LockedFile f;
    // file_ owns the descriptor from here on, so every error return below closes it.
    f.file_.Reset(fd);
    for (;;) {
        // Each try is non-blocking. If the deadline has already passed, one try is still made
        // before the time-out.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return f;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return result::Error("lock " + path + ": " + std::strerror(errno));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return result::Error("lock " + path + ": time-out");
        }
        // Between tries the thread sleeps 20 ms, so a lock held by another process is noticed at
        // most that late.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

result::Result<std::string> LockedFile::ReadAll(size_t maxBytes) {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(static_cast<int>(file_.Get()), buf, sizeof buf);
        if (n == 0) return out;
        if (n < 0) {
            if (errno == EINTR) continue;
            return result::Error(std::string("read: ") + std::strerror(errno));
        }
        // out.size() never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 100,
        // a 100-byte file is read whole and a 101-byte file is an error.
        if (static_cast<size_t>(n) > maxBytes - out.size()) {
            return result::Error("the file is larger than the limit");
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace quillet::platform
