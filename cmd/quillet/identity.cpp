#include "cmd/quillet/identity.h"

#include <limits>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cmd/quillet/config_block.h"
#include "pkg/platform/file_info.h"
#include "pkg/platform/stdio_file.h"

namespace quillet::cmd {

namespace {

bool WriteNewFile(const std::string& path, const std::string& content) {
#ifdef _WIN32
    return platform::StdioWriteAndClose(platform::OpenStdio(path, "wb"), content);
#else
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
#endif
}

}  // namespace

std::string FormatUuidV4(std::string_view r) {
    static const char* hex = "0123456789abcdef";
    unsigned char b[16] = {};
    for (size_t i = 0; i < 16 && i < r.size(); ++i) b[i] = static_cast<unsigned char>(r[i]);
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}

result::Result<std::string> NewUuid(const RandomSource& random) {
    result::Result<std::string> bytes = random(16);
    if (!bytes.ok()) return bytes.error().Wrap("random source");
    if (bytes.value().size() != 16) return result::Error("random source: short read");
    return FormatUuidV4(bytes.value());
}

result::Result<std::string> GetUuid(const std::string& path, const nvxlogger::Logger& logger,
                                    const RandomSource& random) {
    if (platform::KindOf(path) == platform::FileKind::Missing) {
        result::Result<std::string> id = NewUuid(random);
        if (!id.ok()) return id.error();
        if (!WriteNewFile(path, id.value()) && logger) logger->Error("Error writing UUID to file.");
        return id.value();
    }
    auto content = ReadFileAtMost(path, std::numeric_limits<size_t>::max() / 2, "the UUID file");
    if (!content.ok()) {
        if (logger) logger->Error("Error reading UUI file.");
        return std::string();
    }
    return std::move(content).value();
}

}  // namespace quillet::cmd
