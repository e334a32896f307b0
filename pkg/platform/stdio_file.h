// C stdio files opened by UTF-8 paths (the wide-character open on Windows),
// closed when their owner goes. The agent reads and writes its few whole files
// with these rather than with iostreams, whose locale machinery would add most
// of a megabyte to the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace quillet::platform {

struct StdioCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

// mode as for fopen ("rb", "wb"); null when the file cannot be opened.
StdioFile OpenStdio(const std::string& path, const char* mode);
// The file's size (the position is left at its end); -1 on failure.
int64_t StdioSize(std::FILE* f);
bool StdioSeek(std::FILE* f, int64_t offset);
// Writes all of data and closes the file; false when either fails.
bool StdioWriteAndClose(StdioFile f, std::string_view data);

}  // namespace quillet::platform
