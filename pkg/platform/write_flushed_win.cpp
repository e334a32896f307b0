/*
 * Writes a whole file through the Win32 API and flushes it, turning a failed call into an error
 * that names the step, the path and the system's text for the last error code.
 */
#include "pkg/platform/write_flushed_win.h"

#include <windows.h>

#include <algorithm>

#include "pkg/platform/handle_win.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

result::Error LastSystemError(const std::string& what) {
    DWORD code = ::GetLastError();
    return result::Error(what + ": " + SystemErrorText(code));
}

result::Error WriteFlushed(const std::wstring& path, std::string_view content) {
    // Share mode 0 keeps other opens out while the file is written, and CREATE_ALWAYS truncates an
    // existing file.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LastSystemError("create " + Narrow(path));
    size_t pos = 0;
    while (pos < content.size()) {
        // Each call writes at most 1 MiB, so the count always fits a DWORD however large content
        // is.
        DWORD chunk = DWORD(std::min<size_t>(content.size() - pos, 1u << 20));
        DWORD written = 0;
        // A call that reports zero bytes written counts as a failure; otherwise pos would never
        // advance and the loop would never end.
        if (!::WriteFile(file.Get(), content.data() + pos, chunk, &written, nullptr) ||
            written == 0) {
            return LastSystemError("write " + Narrow(path));
        }
        pos += written;
    }
    if (!::FlushFileBuffers(file.Get())) return LastSystemError("flush " + Narrow(path));
    return {};
}

}  // namespace quillet::platform
