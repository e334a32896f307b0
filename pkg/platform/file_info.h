// What a path names, and the few other file operations the agent needs
// beside whole-file reads and writes (stdio_file.h), without std::filesystem:
// its code conversions bring the whole std::locale machinery into the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// The characters that end a path element: "/", and "\" on Windows too.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

enum class FileKind { Missing, Regular, Directory, Other, Unknown };

// The kind of what path names, links followed. Unknown when it cannot be
// told (no access to a folder on the way, a malformed name).
FileKind KindOf(const std::string& path);
// As KindOf, but a symbolic link (on Windows any reparse point) is Other.
FileKind EntryKindOf(const std::string& path);
// The absolute path of an existing file or folder with ".", ".." and links
// resolved; the system's complaint otherwise.
result::Result<std::string> CanonicalPath(const std::string& path);
// The elements of a path between its separators.
std::vector<std::string> PathElements(const std::string& path);
// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);
// Read and write for its owner, read for everyone else (natively mode 0644;
// on Windows the file is made writable).
bool SetOwnerWritableWorldReadable(const std::string& path);

}  // namespace quillet::platform
