// The few file operations the logger needs, on raw OS handles: no text-mode
// translation, no buffering (every Write reaches the OS at once).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::nvxlogger {

// A file opened for appending (created when missing, write only).
class AppendFile {
  public:
    virtual ~AppendFile() = default;
    virtual result::Error Write(std::string_view data) = 0;
    // Flushes the file's data to disk.
    virtual result::Error Sync() = 0;
};

// Opens path for appending, creating it when missing. The native build
// creates it without write access for others (0644).
result::Result<std::unique_ptr<AppendFile>> OpenAppend(const std::string& path);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
result::Error MakeDirectory(const std::string& path);
// The whole content of a file.
result::Result<std::string> ReadWholeFile(const std::string& path);
// Creates or truncates path and writes data (0644 natively).
result::Error WriteWholeFile(const std::string& path, std::string_view data);

}  // namespace quillet::nvxlogger
