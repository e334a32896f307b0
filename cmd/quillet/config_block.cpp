/*
 * Reads the agent's access information: the server URL, public key, platform tag and one extra
 * record. They come from a block appended to the agent's own executable or, failing that, from a
 * separate AES-GCM encrypted configuration file. Both sources are decoded by
 * ExtractInfoFromPayload, which expects four length-prefixed records followed by exactly four
 * trailing bytes. ParseURLKey tries the executable first and turns to the file only when one is
 * named, then copies the URL, key and platform into the settings. Every read is bounded: files up
 * to a limit, the executable only at its tail.
 */
#include "cmd/quillet/config_block.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "pkg/nvx-shared/helpers/build_secrets.h"
#include "pkg/platform/crypto.h"
#include "pkg/platform/stdio_file.h"

namespace quillet::cmd {

namespace {

// Reads a little-endian value; the bytes 01 02 00 00 give 0x201, that is 513. The caller must
// ensure four bytes exist at the given position.
uint32_t ReadU32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) |
           (uint32_t(uint8_t(b[at + 2])) << 16) | (uint32_t(uint8_t(b[at + 3])) << 24);
}

// One length-prefixed record at *pos; false when the length field or the
// record does not fit in what remains.
bool ReadRecord(std::string_view block, size_t* pos, std::string* out) {
    // The arithmetic is 64-bit, and *pos never passes the block's end, because each advance is
    // checked first. Comparing len with remaining - 4 avoids overflowing pos + 4 + len. With 10
    // bytes remaining, a length of 6 takes the rest and a length of 7 fails.
    uint64_t remaining = uint64_t(block.size()) - uint64_t(*pos);
    if (remaining < 4) return false;
    uint64_t len = ReadU32(block, *pos);
    if (len > remaining - 4) return false;
    out->assign(block.substr(*pos + 4, size_t(len)));
    *pos += 4 + size_t(len);
    return true;
}

// The last count bytes of a file (all of it when it is shorter) and the
// file's size. The agent's own image is several megabytes, while the block
// appended to it is a few kilobytes: only the tail is read.
struct FileTail {
    uint64_t size = 0;
    std::string bytes;
};

result::Result<FileTail> ReadFileTail(const std::string& path, uint64_t count) {
    platform::StdioFile in = platform::OpenStdio(path, "rb");
    if (!in) return result::Error("open " + path + ": cannot open the file");
    const int64_t end = platform::StdioSize(in.Get());
    if (end < 0) return result::Error("read " + path + ": cannot find the size of the file");
    FileTail tail;
    tail.size = uint64_t(end);
    const uint64_t n = std::min(count, tail.size);
    // This bound keeps the byte count well inside size_t where that type is 32-bit.
    if (n > std::numeric_limits<size_t>::max() / 2) {
        return result::Error("read " + path + ": the block is too large");
    }
    // Seeking to the size minus n means only the last n bytes are read.
    if (!platform::StdioSeek(in.Get(), int64_t(tail.size - n))) {
        return result::Error("read " + path + ": read error");
    }
    tail.bytes.resize(size_t(n));
    if (n > 0 && std::fread(tail.bytes.data(), 1, size_t(n), in.Get()) != size_t(n)) {
        return result::Error("read " + path + ": read error");
    }
    return tail;
}

}  // namespace

result::Result<std::string> ReadFileAtMost(const std::string& path, size_t limit,
                                           const std::string& what) {
    result::Result<std::string> out = platform::ReadStdioAtMost(path, limit);
    // A result longer than the limit means the file exceeds it. A file of exactly limit bytes is
    // accepted.
    if (out.ok() && out.value().size() > limit) {
        return result::Error("read " + path + ": " + what + " is larger than " +
                             std::to_string(limit) + " bytes");
    }
    return out;
}

result::Result<AccessInformation> ExtractInfoFromPayload(std::string_view block) {
    AccessInformation info;
    size_t pos = 0;
    if (!ReadRecord(block, &pos, &info.url)) {
        return result::Error("Wrong payload size - failed on url size check");
    }
    if (!ReadRecord(block, &pos, &info.key)) {
        return result::Error("Wrong payload size - failed on key size check");
    }
    // The key's size is checked as soon as it is read, before the remaining records are parsed.
    if (info.key.size() > kMaxKeyRecord) {
        return result::Error("Wrong payload size - the key record of " +
                             std::to_string(info.key.size()) + " bytes is larger than " +
                             std::to_string(kMaxKeyRecord) + " bytes");
    }
    if (!ReadRecord(block, &pos, &info.platform)) {
        return result::Error("Wrong payload size - failed on platform size check");
    }
    if (!ReadRecord(block, &pos, &info.extra)) {
        return result::Error("Wrong payload size - failed on extra data size check");
    }
    // After the four records exactly the block's own 4-byte size field must remain. For example,
    // records of 3, 5, 2 and 0 bytes take 16 + 10 = 26 bytes, so the total is 30.
    if (block.size() - pos != 4) {
        return result::Error("Wrong payload size - failed on final payload check");
    }
    return info;
}

result::Result<AccessInformation> GetAccessInformationFromFile(const std::string& programPath,
                                                               const nvxlogger::Logger& logger) {
    // The path is the one the operating system reports for the running
    // module, so it is taken as it stands (QUILLET.EXE or a renamed copy).
    const std::string& path = programPath;
    auto read = [&](uint64_t count) {
        auto tail = ReadFileTail(path, count);
        if (!tail.ok() && logger) {
            logger->Errorf("parseURLKey file: %s, error: %+v", path, tail.error());
        }
        return tail;
    };
    // The first read takes only the last 4 bytes, which hold the block's total size, and it also
    // learns the file size.
    auto trailer = read(4);
    if (!trailer.ok()) return trailer.error();
    if (trailer->size < 4) {
        return result::Error("Wrong payload size - failed on initial payload size check");
    }
    const uint64_t total = ReadU32(trailer->bytes, 0);
    // A zero total, or a file shorter than total + 4 bytes, is rejected before the larger read.
    if (total == 0 || trailer->size < total + 4) {
        return result::Error("Wrong payload size - failed on initial payload size check");
    }
    // The block is the last total bytes, its own size field included.
    auto block = read(total);
    if (!block.ok()) return block.error();
    // A short read or a different file size between the two reads means the file changed, so the
    // block is not trusted to line up.
    if (block->bytes.size() != total || block->size != trailer->size) {
        return result::Error("Wrong payload size - the file changed while it was read");
    }
    // The bytes passed on still end with the size field, which is what the final check in
    // ExtractInfoFromPayload expects.
    return ExtractInfoFromPayload(block->bytes);
}

result::Result<std::string> Decrypt(std::string_view data, std::string_view key) {
    // The key must be 32 bytes. The first 12 bytes of the data are the nonce and the rest is
    // passed as the sealed text.
    if (key.size() != 32) return result::Error("crypto/aes: invalid key size");
    if (data.size() < 12) return result::Error("ciphertext too short");
    return platform::crypto::AesGcmOpen(key, data.substr(0, 12), data.substr(12));
}

result::Result<std::string> ReadEncryptedFromFile(const std::string& path, std::string_view key) {
    auto data = ReadFileAtMost(path, kMaxConfigFile, "the configuration file");
    if (!data.ok()) return data.error();
    return Decrypt(data.value(), key);
}

result::Result<AccessInformation> GetAccessInformationFromEncryptedFile(
    const std::string& path, const nvxlogger::Logger& logger) {
    // The key comes from the build's configuration key.
    auto plain = ReadEncryptedFromFile(path, helpers::ConfigurationKey());
    if (!plain.ok()) {
        if (logger) {
            logger->Errorf("parseURLKey Encrypted file: %s, error: %+v", path, plain.error());
        }
        return plain.error();
    }
    return ExtractInfoFromPayload(plain.value());
}

bool ParseURLKey(const std::string& programPath, const std::string& configFile,
                 settings::Settings& settings, std::string& platformTag) {
    const nvxlogger::Logger& logger = settings.Logger;
    auto info = GetAccessInformationFromFile(programPath, logger);
    if (!info.ok()) {
        // Without a configuration file the executable's error ends the step. With one, the file's
        // result replaces that first error.
        if (configFile.empty()) {
            if (logger) logger->Errorf("parseURLKey error: %+v", info.error());
            return false;
        }
        info = GetAccessInformationFromEncryptedFile(configFile, logger);
        if (!info.ok()) {
            if (logger) logger->Errorf("External config file parse error: %+v", info.error());
            return false;
        }
    }
    // The settings and platform tag are written only after one source has decoded fully.
    platformTag = info->platform;
    settings.Norvane.BaseURL = info->url;
    settings.Norvane.PublicKey = info->key;
    // The fourth record carries nothing this agent uses.
    return true;
}

}  // namespace quillet::cmd
