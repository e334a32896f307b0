#include <windows.h>

#include <algorithm>

#include "pkg/platform/file_replace.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

result::Error Failure(const std::string& what) {
    DWORD code = ::GetLastError();
    return result::Error(what + ": " + SystemErrorText(code));
}

result::Error WriteAndFlush(const std::wstring& path, std::string_view content) {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Failure("create " + Narrow(path));
    size_t pos = 0;
    while (pos < content.size()) {
        DWORD chunk = DWORD(std::min<size_t>(content.size() - pos, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file.Get(), content.data() + pos, chunk, &written, nullptr) ||
            written == 0) {
            return Failure("write " + Narrow(path));
        }
        pos += written;
    }
    if (!::FlushFileBuffers(file.Get())) return Failure("flush " + Narrow(path));
    return {};
}

}  // namespace

std::string ReplacementPath(const std::string& path) {
    return path + ".tmp";
}

result::Error ReplaceFileContent(const std::string& path, std::string_view content) {
    const std::wstring target = Widen(path);
    const std::wstring temp = Widen(ReplacementPath(path));
    result::Error err = WriteAndFlush(temp, content);
    if (!err && !::MoveFileExW(temp.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        err = Failure("rename " + ReplacementPath(path) + " to " + path);
    }
    if (err) ::DeleteFileW(temp.c_str());
    return err;
}

}  // namespace quillet::platform
