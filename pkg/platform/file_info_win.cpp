/*
 * Win32 calls answer each question about a path, on wide paths made with Widen. EntryKindOf reads
 * attributes without following reparse points. KindOf opens the target only when the entry is a
 * reparse point or a device. CanonicalPath asks an open handle for its final path and strips the
 * "\\?\" prefix.
 */
#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include "pkg/platform/file_info.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

FileKind KindOfAttributes(DWORD attrs) {
    // Any entry that is neither a folder nor a device counts as Regular.
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    if (attrs & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return FileKind::Regular;
}

FileKind MissingOrUnknown() {
    // This must run right after the failing call, before anything else can change the thread's
    // last error.
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? FileKind::Missing
                                                                        : FileKind::Unknown;
}

// A handle to what path names, links followed, that allows reading its
// attributes only (folders included).
UniqueHandle OpenForAttributes(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too. The share flags leave other openers
    // of the file unhindered.
    return UniqueHandle(CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

FileKind EntryKindOf(const std::string& path) {
    const DWORD attrs = GetFileAttributesW(Widen(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return MissingOrUnknown();
    // Reparse points are reported as Other here without their target being looked at.
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Other;
    return KindOfAttributes(attrs);
}

FileKind KindOf(const std::string& path) {
    const FileKind entry = EntryKindOf(path);
    if (entry != FileKind::Other) return entry;
    // A link (or a device): the kind of its target.
    UniqueHandle h = OpenForAttributes(path);
    if (!h) return MissingOrUnknown();
    BY_HANDLE_FILE_INFORMATION info{};
    // When the target's information cannot be read, the entry stays Other.
    if (!GetFileInformationByHandle(h.Get(), &info)) return FileKind::Other;
    return KindOfAttributes(info.dwFileAttributes);
}

result::Result<std::string> CanonicalPath(const std::string& path) {
    UniqueHandle h = OpenForAttributes(path);
    if (!h) return result::Error(SystemErrorText(GetLastError()));
    std::wstring buf(MAX_PATH, L'\0');
    // When the buffer is too small, the call returns the size needed with the NUL included.
    // Otherwise it returns the length without it, so n < buf.size() means success.
    for (int round = 0; round < 4; ++round) {
        const DWORD n = GetFinalPathNameByHandleW(h.Get(), buf.data(), DWORD(buf.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return result::Error(SystemErrorText(GetLastError()));
        if (n < buf.size()) {
            buf.resize(n);
            std::wstring_view p(buf);
            // "\\?\C:\..." and "\\?\UNC\server\share\...".
            if (p.substr(0, 8) == L"\\\\?\\UNC\\") return "\\\\" + Narrow(p.substr(8));
            if (p.substr(0, 4) == L"\\\\?\\") p.remove_prefix(4);
            return Narrow(p);
        }
        // A size needed above 32768 characters ends the retries with the path-too-long error.
        if (n > 32768) break;
        buf.assign(n + 1, L'\0');
    }
    return result::Error("path too long: " + path);
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) != 0;
}

bool SetOwnerWritableWorldReadable(const std::string& path) {
    // Setting both read and write clears the file's read-only attribute.
    return _wchmod(Widen(path).c_str(), _S_IREAD | _S_IWRITE) == 0;
}

}  // namespace quillet::platform
