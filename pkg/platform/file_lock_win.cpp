/*
 * Windows form of LockedFile: the file must already exist, and it is opened for reading with
 * sharing that still lets other handles read, write and delete it. An exclusive lock over the
 * whole file is then tried again and again until it is taken or the deadline passes. The handle
 * lives in file_, whose traits unlock and close it together, so moving, replacing or destroying
 * the holder lets the lock go. ReadAll reads through the same locked handle.
 */
#include <windows.h>

#include <thread>

#include "pkg/platform/file_lock.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {
HANDLE H(intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}
}  // namespace

bool LockedFile::FileTraits::Valid(intptr_t file) {
    return H(file) != INVALID_HANDLE_VALUE;
}

void LockedFile::FileTraits::Close(intptr_t file) {
    // Unlocks the same whole-file range that Lock takes (offset 0, length MAXDWORD:MAXDWORD)
    // before the handle is closed.
    OVERLAPPED ov{};
    ::UnlockFileEx(H(file), 0, MAXDWORD, MAXDWORD, &ov);
    ::CloseHandle(H(file));
}

result::Result<LockedFile> LockedFile::Lock(const std::string& path,
                                            std::chrono::steady_clock::time_point deadline) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself rather than what it
    // points to.
    HANDLE h = ::CreateFileW(
        Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return result::Error("open " + path + ": " + SystemErrorText(::GetLastError()));
    }
    LockedFile f;
    // The handle belongs to f from here on, so every error return below closes it.
    f.file_.Reset(reinterpret_cast<intptr_t>(h));
    for (;;) {
        OVERLAPPED ov{};
        // LOCKFILE_FAIL_IMMEDIATELY makes each try return at once, and the loop waits 20 ms
        // between tries. A lock held elsewhere reports ERROR_LOCK_VIOLATION.
        if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                         MAXDWORD, &ov)) {
            return f;
        }
        DWORD err = ::GetLastError();
        if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) {
            return result::Error("lock " + path + ": " + SystemErrorText(err));
        }
        // The deadline is checked only after a failed try, so a deadline already past still gets
        // one attempt; with Soon(), 100 ms ahead, that comes to about six tries.
        if (std::chrono::steady_clock::now() >= deadline) {
            return result::Error("lock " + path + ": time-out");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

result::Result<std::string> LockedFile::ReadAll(size_t maxBytes) {
    std::string out;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(H(file_.Get()), buf, sizeof buf, &n, nullptr)) {
            return result::Error("read: " + SystemErrorText(::GetLastError()));
        }
        if (n == 0) return out;
        // out never grows past maxBytes, so the subtraction cannot wrap. With maxBytes 64 and the
        // 4-byte file "data", the first read gives 4 and the next gives 0.
        if (n > maxBytes - out.size()) return result::Error("the file is larger than the limit");
        out.append(buf, n);
    }
}

}  // namespace quillet::platform
