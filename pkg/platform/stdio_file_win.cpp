/*
 * Windows versions of the stdio helpers. Path and mode are widened to UTF-16 for _wfopen, and
 * _fseeki64 and _ftelli64 carry 64-bit sizes and offsets.
 */
#include <cstdio>

#include "pkg/platform/stdio_file.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

StdioFile OpenStdio(const std::string& path, const char* mode) {
    return StdioFile(_wfopen(Widen(path).c_str(), Widen(mode).c_str()));
}

int64_t StdioSize(std::FILE* f) {
    // On success the file is left positioned at its end.
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    return _ftelli64(f);
}

bool StdioSeek(std::FILE* f, int64_t offset) {
    return _fseeki64(f, offset, SEEK_SET) == 0;
}

}  // namespace quillet::platform
