/*
 * Reads and writes files through C stdio, turning errno into error text. ReadStdioAtMost opens the
 * file through OpenStdio and pulls chunks through the given reader until end of file or until
 * limit+1 bytes are held, so a result longer than limit marks an oversized file.
 */
#include "pkg/platform/stdio_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillet::platform {

namespace {

result::Error Failure(const std::string& what, int code) {
    return result::Error(what + ": " + (code != 0 ? std::strerror(code) : "unknown error"));
}

}  // namespace

StdioRead ReadStdio(std::FILE* f, char* buf, size_t n) {
    // Cleared so that a stream error which leaves errno alone gives code 0, which Failure reports
    // as "unknown error".
    errno = 0;
    StdioRead r;
    r.got = std::fread(buf, 1, n, f);
    if (r.got < n && std::ferror(f)) {
        r.failed = true;
        r.code = errno;
    }
    return r;
}

result::Result<std::string> ReadStdioAtMost(const std::string& path, size_t limit,
                                            const StdioReader& read) {
    errno = 0;
    StdioFile in = OpenStdio(path, "rb");
    if (!in) return Failure("open " + path, errno);
    std::string out;
    std::string buf(std::min<size_t>(limit + 1, 65536), '\0');
    while (out.size() <= limit) {
        const StdioRead r =
            read(in.Get(), buf.data(), std::min(buf.size(), limit + 1 - out.size()));
        out.append(buf.data(), r.got);
        if (r.failed) return Failure("read " + path, r.code);
        if (r.got == 0) break;
    }
    return out;
}

bool StdioWriteAndClose(StdioFile f, std::string_view data) {
    if (!f) return false;
    const bool written =
        data.empty() || std::fwrite(data.data(), 1, data.size(), f.Get()) == data.size();
    // The file is closed even after a failed write, and Release keeps StdioFile from closing it
    // again.
    return std::fclose(f.Release()) == 0 && written;
}

}  // namespace quillet::platform
