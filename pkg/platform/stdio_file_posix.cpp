/*
 * POSIX versions of the stdio helpers, where sizes and offsets go through fseeko and ftello and
 * their off_t rather than long.
 */
#include <cstdio>

#include "pkg/platform/stdio_file.h"

namespace quillet::platform {

StdioFile OpenStdio(const std::string& path, const char* mode) {
    return StdioFile(std::fopen(path.c_str(), mode));
}

int64_t StdioSize(std::FILE* f) {
    // On success the file is left positioned at its end.
    if (::fseeko(f, 0, SEEK_END) != 0) return -1;
    return ::ftello(f);
}

bool StdioSeek(std::FILE* f, int64_t offset) {
    return ::fseeko(f, off_t(offset), SEEK_SET) == 0;
}

}  // namespace quillet::platform
