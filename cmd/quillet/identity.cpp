#include "cmd/quillet/identity.h"

#include "cmd/quillet/config_block.h"
#include "pkg/platform/file_info.h"
#include "pkg/platform/file_replace.h"

namespace quillet::cmd {

namespace {

// More than an identity with any white space a hand edit may add.
constexpr size_t kMaxIdentityFile = 64 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Writes a new identity file; its old content stays whole until the new one
// is complete.
void WriteIdentity(const std::string& path, const std::string& id,
                   const nvxlogger::Logger& logger) {
    if (platform::ReplaceFileContent(path, id) && logger) {
        logger->Error("Error writing UUID to file.");
    }
}

}  // namespace

bool HoldsIdentity(std::string_view content) {
    size_t begin = 0, end = content.size();
    while (begin < end && IsBlank(content[begin])) ++begin;
    while (end > begin && IsBlank(content[end - 1])) --end;
    std::string_view id = content.substr(begin, end - begin);
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !IsHexDigit(id[i])) return false;
    }
    return true;
}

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
        WriteIdentity(path, id.value(), logger);
        return id.value();
    }
    auto content = ReadFileAtMost(path, kMaxIdentityFile, "the UUID file");
    if (!content.ok()) {
        if (logger) logger->Error("Error reading UUI file.");
        return std::string();
    }
    if (HoldsIdentity(content.value())) return std::move(content).value();
    // An empty, cut or overwritten file (a crash while it was written, a
    // disk that lost it): a new identity takes its place once, and the next
    // pass keeps it.
    result::Result<std::string> id = NewUuid(random);
    if (!id.ok()) return id.error();
    if (logger) {
        logger->Warningf("The UUID file %s holds no valid identity (%d bytes), writing a new one",
                         path, content.value().size());
    }
    WriteIdentity(path, id.value(), logger);
    return id.value();
}

}  // namespace quillet::cmd
