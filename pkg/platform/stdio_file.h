// C stdio files opened by UTF-8 paths (the wide-character open on Windows),
// closed when their owner goes. The agent reads and writes its few whole files
// with these rather than with iostreams, whose locale machinery would add most
// of a megabyte to the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"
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
// One read of up to n bytes into buf: the count read, and on a failure the
// system's error number (0 when it names none).
struct StdioRead {
    size_t got = 0;
    bool failed = false;
    int code = 0;
};
using StdioReader = std::function<StdioRead(std::FILE* f, char* buf, size_t n)>;
// The system's read (fread).
StdioRead ReadStdio(std::FILE* f, char* buf, size_t n);

// At most limit + 1 bytes of the file at path, through read (another reader
// stands in for the system's in tests): enough to tell that the file is
// larger than limit without reading all of it. An error "open PATH: reason"
// when it cannot be opened, "read PATH: reason" when a read fails, also after
// bytes came (never those as if they were all).
result::Result<std::string> ReadStdioAtMost(const std::string& path, size_t limit,
                                            const StdioReader& read = ReadStdio);

// Writes all of data and closes the file; false when either fails.
bool StdioWriteAndClose(StdioFile f, std::string_view data);

}  // namespace quillet::platform
