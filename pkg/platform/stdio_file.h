// C stdio files opened by UTF-8 paths (the wide-character open on Windows),
// closed when their owner goes. The agent reads and writes its few whole files
// with these rather than with iostreams, whose locale machinery would add most
// of a megabyte to the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "pkg/platform/unique_any.h"

namespace quillet::platform {

struct StdioTraits {
    using Type = std::FILE*;
    static Type None() { return nullptr; }
    static bool Valid(Type f) { return f != nullptr; }
    static void Close(Type f) { std::fclose(f); }
};
using StdioFile = UniqueAny<StdioTraits>;

// mode as for fopen ("rb", "wb"); null when the file cannot be opened.
StdioFile OpenStdio(const std::string& path, const char* mode);
// The file's size (the position is left at its end); -1 on failure.
int64_t StdioSize(std::FILE* f);
bool StdioSeek(std::FILE* f, int64_t offset);
// Writes all of data and closes the file; false when either fails.
bool StdioWriteAndClose(StdioFile f, std::string_view data);

}  // namespace quillet::platform
