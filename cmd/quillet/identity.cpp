#include "cmd/quillet/identity.h"

#include <optional>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/hex_digit.h"
#include "pkg/platform/crypto.h"
#include "pkg/platform/file_info.h"
#include "pkg/platform/file_replace.h"
#include "pkg/platform/guid_text.h"
#include "pkg/platform/output_text.h"
#include "pkg/platform/stdio_file.h"

namespace quillet::cmd {

namespace {

// The blanks around a machine value.
constexpr std::string_view kBlanks = " \t\r\n";

// The text an identity file holds, as a script or an editor may have written
// it: the bytes read as text (a UTF-8 byte-order mark dropped, UTF-16 with a
// byte-order mark converted, other bytes kept as they are), less the white
// space around it.
std::string IdentityText(std::string_view content) {
    const std::string text = platform::DecodeFileBytes(
        content, [](std::string_view bytes) { return std::string(bytes); });
    return utils::TrimAsciiSpace(text);
}

// The identity derived from the machine and the folder of path, which every
// pass derives again while the file cannot serve (why: "cannot be written",
// "cannot be read"); none when the machine has no text. Either is logged.
std::optional<std::string> DerivedIdentity(const std::string& path, const char* why,
                                           const nvxlogger::Logger& logger,
                                           const MachineSource& machine) {
    result::Result<std::string> text = machine ? machine() : result::Error("no machine source");
    result::Result<std::string> derived =
        text.ok() ? DerivedUuid(text.value(), path) : result::Result<std::string>(text.error());
    if (!derived.ok()) {
        if (logger) {
            logger->Errorf(
                "No identity can be derived from this machine (%+v): the next pass "
                "makes another one",
                derived.error());
        }
        return std::nullopt;
    }
    if (logger) {
        logger->Warningf(
            "The identity is derived from this machine and the folder of %s: it "
            "stays the same while the file %s",
            path, why);
    }
    return derived.value();
}

// Writes a new identity file (its old content stays whole until the new one
// is complete) and returns the identity of the pass: id, or, when the file
// cannot be written, the one derived from the machine.
std::string KeepIdentity(const std::string& path, const std::string& id,
                         const nvxlogger::Logger& logger, const MachineSource& machine) {
    result::Error err = platform::ReplaceFileContent(path, id);
    if (!err) return id;
    if (logger) logger->Errorf("Error writing UUID to file. %+v", err);
    return DerivedIdentity(path, "cannot be written", logger, machine).value_or(id);
}

// The value of one source, trimmed; an error (naming what) when it has none
// or only blanks.
result::Result<std::string> ValueOf(const MachineSource& source, const char* what) {
    if (!source) return result::Error(std::string("no ") + what);
    result::Result<std::string> value = source();
    if (!value.ok()) return value.error().Wrap(what);
    std::string text = utils::TrimChars(value.value(), kBlanks);
    if (text.empty()) return result::Error(std::string(what) + ": empty");
    return text;
}

// A system UUID that names no machine: its hexadecimal digits all 0 or all F.
bool PlaceholderUuid(std::string_view uuid) {
    std::string digits;
    for (char c : uuid) {
        if (unicode::HexDigit(c) >= 0) digits += static_cast<char>(c == 'f' ? 'F' : c);
    }
    return digits.find_first_not_of('0') == std::string::npos ||
           digits.find_first_not_of('F') == std::string::npos;
}

}  // namespace

MachineSource StableMachineText(MachineValues values) {
    return [values = std::move(values)]() -> result::Result<std::string> {
        std::string why;
        auto missing = [&why](const result::Error& err) {
            if (!why.empty()) why += "; ";
            why += err.Text();
        };
        // As identities were derived before the other values were tried.
        result::Result<std::string> guid = ValueOf(values.guid, "machine GUID");
        if (guid.ok()) return guid;
        missing(guid.error());
        result::Result<std::string> uuid = ValueOf(values.systemUuid, "system UUID");
        if (uuid.ok() && !PlaceholderUuid(uuid.value())) {
            return "system uuid " + unicode::AsciiLower(uuid.value());
        }
        missing(uuid.ok() ? result::Error("system UUID: " + uuid.value() + " names no machine")
                          : uuid.error());
        result::Result<std::string> name = ValueOf(values.computerName, "computer name");
        result::Result<std::string> serial = ValueOf(values.volumeSerial, "volume serial");
        if (name.ok() && serial.ok()) {
            return "computer name " + unicode::AsciiUpper(name.value()) + "\nvolume serial " +
                   serial.value();
        }
        if (!name.ok()) missing(name.error());
        if (!serial.ok()) missing(serial.error());
        return result::Error(why);
    };
}

result::Result<std::string> DerivedUuid(const std::string& machine, const std::string& path) {
    const size_t cut = path.find_last_of(platform::kPathSeparators);
    const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // The folder as the system names it, so that another spelling of the same
    // folder gives the same identity.
    result::Result<std::string> canonical = platform::CanonicalPath(folder);
    const std::string where = canonical.ok() ? canonical.value() : folder;
    result::Result<std::string> digest =
        platform::crypto::Sha256("quillet agent identity\n" + machine + "\n" + where + "\n" + name);
    if (!digest.ok()) return digest.error().Wrap("digest");
    if (digest.value().size() < 16) return result::Error("digest: short");
    return FormatUuidV4(std::string_view(digest.value()).substr(0, 16));
}

bool HoldsIdentity(std::string_view content) {
    return platform::GuidBytes(IdentityText(content), platform::GuidOrder::InOrder).has_value();
}

std::string FormatUuidV4(std::string_view r) {
    std::string b(r.substr(0, 16));
    b.resize(16, '\0');
    b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return platform::GuidText(b, platform::GuidOrder::InOrder);
}

result::Result<std::string> NewUuid(const RandomSource& random) {
    result::Result<std::string> bytes = random(16);
    if (!bytes.ok()) return bytes.error().Wrap("random source");
    if (bytes.value().size() != 16) return result::Error("random source: short read");
    return FormatUuidV4(bytes.value());
}

result::Result<std::string> GetUuid(const std::string& path, const nvxlogger::Logger& logger,
                                    const RandomSource& random, const MachineSource& machine,
                                    const platform::StdioReader& read) {
    const platform::FileKind kind = platform::KindOf(path);
    if (kind == platform::FileKind::Missing) {
        result::Result<std::string> id = NewUuid(random);
        if (!id.ok()) return id.error();
        return KeepIdentity(path, id.value(), logger, machine);
    }
    result::Result<std::string> content =
        kind == platform::FileKind::Directory
            ? result::Result<std::string>(result::Error("read " + path + ": a folder, not a file"))
            : platform::ReadStdioAtMost(path, kMaxIdentityFile, read);
    if (!content.ok()) {
        // The file may well hold this agent's identity: it is left as it is,
        // and the pass sends the identity derived from the machine.
        if (logger) logger->Errorf("Error reading UUI file. %+v", content.error());
        if (std::optional<std::string> derived =
                DerivedIdentity(path, "cannot be read", logger, machine))
            return *derived;
        return NewUuid(random);
    }
    const bool oversize = content.value().size() > kMaxIdentityFile;
    if (!oversize && HoldsIdentity(content.value())) return IdentityText(content.value());
    // An empty, cut or overwritten file (a crash while it was written, a
    // disk that lost it), or one larger than any identity file: a new
    // identity takes its place once, and the next pass keeps it.
    result::Result<std::string> id = NewUuid(random);
    if (!id.ok()) return id.error();
    if (logger) {
        if (oversize) {
            logger->Warningf(
                "The UUID file %s holds no valid identity (more than %d bytes), writing a new one",
                path, kMaxIdentityFile);
        } else {
            logger->Warningf(
                "The UUID file %s holds no valid identity (%d bytes), writing a new one", path,
                content.value().size());
        }
    }
    return KeepIdentity(path, id.value(), logger, machine);
}

}  // namespace quillet::cmd
