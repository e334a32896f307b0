/*
 * Windows form of ReplaceFileContent: WriteFlushed writes the ".tmp" file, and MoveFileExW then
 * puts it in place of the target, replacing any existing file. MOVEFILE_WRITE_THROUGH makes the
 * call return only after the move has reached the disk. On failure the temporary file is deleted.
 */
#include <windows.h>

#include "pkg/platform/file_replace.h"
#include "pkg/platform/utf16.h"
#include "pkg/platform/write_flushed_win.h"

namespace quillet::platform {

std::string ReplacementPath(const std::string& path) {
    return path + ".tmp";
}

result::Error ReplaceFileContent(const std::string& path, std::string_view content) {
    const std::wstring target = Widen(path);
    const std::wstring temp = Widen(ReplacementPath(path));
    result::Error err = WriteFlushed(temp, content);
    if (!err && !::MoveFileExW(temp.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The message is rebuilt from the UTF-8 paths, because temp and target hold UTF-16.
        err = LastSystemError("rename " + ReplacementPath(path) + " to " + path);
    }
    if (err) ::DeleteFileW(temp.c_str());
    return err;
}

}  // namespace quillet::platform
