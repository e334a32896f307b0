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
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    if (attrs & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return FileKind::Regular;
}

FileKind MissingOrUnknown() {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? FileKind::Missing
                                                                        : FileKind::Unknown;
}

}  // namespace

FileKind KindOf(const std::string& path) {
    // The handle follows links to their target.
    UniqueHandle h(CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) {
        const DWORD attrs = GetFileAttributesW(Widen(path).c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES) return MissingOrUnknown();
        return KindOfAttributes(attrs);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.Get(), &info)) return FileKind::Unknown;
    return KindOfAttributes(info.dwFileAttributes);
}

FileKind EntryKindOf(const std::string& path) {
    const DWORD attrs = GetFileAttributesW(Widen(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return MissingOrUnknown();
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Other;
    return KindOfAttributes(attrs);
}

result::Result<std::string> CanonicalPath(const std::string& path) {
    UniqueHandle h(CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return result::Error(SystemErrorText(GetLastError()));
    std::wstring buf(MAX_PATH, L'\0');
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
        if (n > 32768) break;
        buf.assign(n + 1, L'\0');
    }
    return result::Error("path too long: " + path);
}

std::vector<std::string> PathElements(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start) out.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) != 0;
}

bool SetOwnerWritableWorldReadable(const std::string& path) {
    return _wchmod(Widen(path).c_str(), _S_IREAD | _S_IWRITE) == 0;
}

}  // namespace quillet::platform
