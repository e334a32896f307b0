#include "cmd/quillet/identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "cmd/quillet/stdlog.h"
#include "test/support/testsupport.h"

namespace quillet::cmd {
namespace {

RandomSource Fixed(std::string bytes) {
    return [bytes](size_t n) -> result::Result<std::string> { return bytes.substr(0, n); };
}

result::Result<std::string> Failing(size_t) {
    return result::Error("no entropy");
}

MachineSource Machine(std::string text) {
    return [text]() -> result::Result<std::string> { return text; };
}

result::Result<std::string> NoMachine() {
    return result::Error("no machine text");
}

const MachineSource kMachine = Machine("4c4c4544-0042-3510-8052-b7c04f4e3332");

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

TEST(Identity, UuidText) {
    EXPECT_EQ(FormatUuidV4(std::string(16, '\xff')), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(FormatUuidV4(std::string(16, '\0')), "00000000-0000-4000-8000-000000000000");
    EXPECT_FALSE(NewUuid(Failing).ok());
    EXPECT_FALSE(NewUuid(Fixed("short")).ok());
}

TEST(Identity, CreatedOnceThenReadBackUnchanged) {
    std::string dir = testsupport::ScratchDir("identity-once");
    std::string path = dir + "/quillet.conf";
    result::Result<std::string> first =
        GetUuid(path, nullptr, Fixed(std::string(16, '\x11')), kMachine);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value(), "11111111-1111-4111-9111-111111111111");
    EXPECT_EQ(testsupport::ReadFile(path), first.value());  // no line end
    // A second run reads the file and does not need the random source.
    result::Result<std::string> second = GetUuid(path, nullptr, Failing, kMachine);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), first.value());
}

// UTF-16 little-endian bytes of an ASCII text, after the byte-order mark.
std::string Utf16Le(const std::string& ascii) {
    std::string out = "\xff\xfe";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// A file that a hand edit or a deployment script wrote: the identity is what
// it holds without the byte-order mark and the white space around it, and
// the file is kept as it is.
TEST(Identity, WrittenFileGivesTheIdentityWithoutMarkAndBlanks) {
    const std::string id = "0A1B2C3D-0000-4000-8000-00000000abcd";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"as the agent writes it", id},
        {"LF", id + "\n"},
        {"CRLF", id + "\r\n"},
        {"blank lines and spaces", "\r\n  " + id + " \t\r\n\r\n"},
        {"UTF-8 byte-order mark", "\xef\xbb\xbf" + id},
        {"UTF-8 byte-order mark and CRLF", "\xef\xbb\xbf" + id + "\r\n"},
        {"UTF-16 with its byte-order mark and CRLF", Utf16Le(id + "\r\n")},
        {"blanks up to the read limit", id + std::string(kMaxIdentityFile - id.size(), ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testsupport::ScratchDir("identity-written");
        const std::string path = dir + "/quillet.conf";
        WriteBytes(path, c.content);
        ASSERT_EQ(testsupport::ReadFile(path), c.content) << "set-up: the file was not written";
        EXPECT_TRUE(HoldsIdentity(c.content));
        // No new identity is made: the random source would fail.
        result::Result<std::string> got = GetUuid(path, nullptr, Failing, kMachine);
        ASSERT_TRUE(got.ok()) << got.error().Text();
        EXPECT_EQ(got.value(), id);
        EXPECT_EQ(testsupport::ReadFile(path), c.content);
    }
    // A mark of another text, or one inside the blanks, is no identity's.
    EXPECT_FALSE(HoldsIdentity(" \xef\xbb\xbf" + id));
    EXPECT_FALSE(HoldsIdentity("\xfe\xff" + id));
}

// A file that holds no identity (a crash while it was written, a disk that
// lost its blocks, an edit that left something else) is replaced with a new
// identity once, and the next pass keeps that one.
TEST(Identity, FileWithoutAnIdentityIsReplacedOnce) {
    const std::string full = "11111111-1111-4111-9111-111111111111";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"NULs", std::string(36, '\0')},
        {"cut", full.substr(0, 20)},
        {"cut with a line end", full.substr(0, 35) + "\n"},
        {"NUL inside", full.substr(0, 35) + std::string(1, '\0')},
        {"blanks only", " \r\n"},
        {"other text", "  my-id\r\n"},
        {"too long", full + "1"},
        {"dash misplaced", "1111111-11111-4111-9111-111111111111"},
        {"larger than the read limit", std::string(70000, 'x')},
        {"an identity and more blanks than the read limit", full + std::string(70000, ' ')},
        {"an identity and blanks one byte over the read limit",
         full + std::string(kMaxIdentityFile + 1 - full.size(), ' ')},
    };
    const std::string fresh = "22222222-2222-4222-a222-222222222222";
    for (const auto& c : cases) {
        std::string dir = testsupport::ScratchDir("identity-invalid");
        std::string path = dir + "/quillet.conf";
        {
            std::ofstream out(path, std::ios::binary);
            out << c.content;
        }
        nvxlogger::Options o;
        o.unifiedLogFile = true;
        nvxlogger::Logger logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
        result::Result<std::string> id =
            GetUuid(path, logger, Fixed(std::string(16, '\x22')), kMachine);
        ASSERT_TRUE(id.ok()) << c.name;
        EXPECT_EQ(id.value(), fresh) << c.name;
        EXPECT_EQ(testsupport::ReadFile(path), fresh) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << c.name;
        // The next pass keeps it without making another.
        result::Result<std::string> next = GetUuid(path, logger, Failing, kMachine);
        ASSERT_TRUE(next.ok()) << c.name;
        EXPECT_EQ(next.value(), fresh) << c.name;
        logger->EndLogger();
        const std::string log = testsupport::ReadFile(dir + "/quillet.log");
        const std::string line = "[WARNING] ";
        size_t count = 0;
        for (size_t at = log.find("holds no valid identity"); at != std::string::npos;
             at = log.find("holds no valid identity", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 1u) << c.name << "\n" << log;
        EXPECT_NE(log.find(line), std::string::npos) << c.name << "\n" << log;
        EXPECT_EQ(log.find("Error writing UUID"), std::string::npos) << c.name << "\n" << log;
    }
}

// A folder that does not let the new identity be written: every pass still
// sends the same identity (derived from the machine and the folder, whatever
// the random source gives), the old file stays as it was, and each failed
// write is logged with the system's reason.
TEST(Identity, AnIdentityThatCannotBeWrittenStaysTheSame) {
    const struct {
        const char* name;
        const char* content;  // null: no file
        size_t size;          // the content repeated to this size
        bool folderMissing;   // the file's folder does not exist
    } cases[] = {
        {"no file", nullptr, 0, false},
        {"no valid identity", "1111", 4, false},
        {"larger than the read limit", "x", 70000, false},
        {"folder missing", nullptr, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testsupport::ScratchDir("identity-blocked");
        const std::string folder = c.folderMissing ? dir + "/missing-dir" : dir;
        const std::string path = folder + "/quillet.conf";
        std::string content;
        if (c.content) {
            while (content.size() < c.size) content += c.content;
            WriteBytes(path, content);
        }
        // A folder in the temporary file's place: the new content cannot be
        // written.
        if (!c.folderMissing) {
            ASSERT_TRUE(std::filesystem::create_directories(path + ".tmp"));
        }
        nvxlogger::Options o;
        o.unifiedLogFile = true;
        nvxlogger::Logger logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
        result::Result<std::string> first =
            GetUuid(path, logger, Fixed(std::string(16, '\x22')), kMachine);
        result::Result<std::string> second =
            GetUuid(path, logger, Fixed(std::string(16, '\x33')), kMachine);
        logger->EndLogger();
        ASSERT_TRUE(first.ok());
        ASSERT_TRUE(second.ok());
        EXPECT_TRUE(HoldsIdentity(first.value())) << first.value();
        EXPECT_EQ(second.value(), first.value());
        EXPECT_NE(first.value(), "22222222-2222-4222-a222-222222222222");
        if (c.content) {
            EXPECT_EQ(testsupport::ReadFile(path), content);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        if (!c.folderMissing) {
            EXPECT_TRUE(std::filesystem::is_directory(path + ".tmp"));
        }
        const std::string log = testsupport::ReadFile(dir + "/quillet.log");
        // "Error writing UUID to file. create <path>.tmp: <the system's reason>"
        const std::string failed = "Error writing UUID to file. create ";
        size_t count = 0;
        for (size_t at = log.find(failed); at != std::string::npos; at = log.find(failed, at + 1)) {
            ++count;
            const std::string line = log.substr(at, log.find('\n', at) - at);
            const size_t reason = line.find("quillet.conf.tmp: ");
            ASSERT_NE(reason, std::string::npos) << line;
            EXPECT_GT(line.size(), reason + 18) << line;
        }
        EXPECT_EQ(count, 2u) << log;
    }
}

TEST(Identity, DerivedIdentityNamesTheMachineAndTheFolder) {
    const std::string a = testsupport::ScratchDir("identity-derived-a");
    const std::string b = testsupport::ScratchDir("identity-derived-b");
    auto id = DerivedUuid("m1", a + "/quillet.conf");
    ASSERT_TRUE(id.ok());
    EXPECT_TRUE(HoldsIdentity(id.value()));
    EXPECT_EQ(id.value()[14], '4');  // the form of a version-4 UUID
    // Another spelling of the same folder is the same folder.
    EXPECT_EQ(DerivedUuid("m1", a + "/./quillet.conf").value(), id.value());
    EXPECT_NE(DerivedUuid("m2", a + "/quillet.conf").value(), id.value());
    EXPECT_NE(DerivedUuid("m1", b + "/quillet.conf").value(), id.value());
}

TEST(Identity, WithoutAMachineTextTheNewIdentityIsUsed) {
    std::string dir = testsupport::ScratchDir("identity-no-machine");
    std::string path = dir + "/quillet.conf";
    ASSERT_TRUE(std::filesystem::create_directories(path + ".tmp"));
    result::Result<std::string> id =
        GetUuid(path, nullptr, Fixed(std::string(16, '\x22')), NoMachine);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id.value(), "22222222-2222-4222-a222-222222222222");
}

using Value = std::optional<std::string>;  // none: the source fails

MachineSource Source(Value value) {
    return [value]() -> result::Result<std::string> {
        if (!value) return result::Error("not there");
        return *value;
    };
}

MachineValues Values(Value guid, Value uuid, Value name, Value serial) {
    return {Source(guid), Source(uuid), Source(name), Source(serial)};
}

const char kGuid[] = "4c4c4544-0042-3510-8052-b7c04f4e3332";

// Each stable value of the machine in its turn, each with a text of its own;
// blank values and the placeholder UUIDs of firmware count as none.
TEST(Identity, MachineTextTakesTheFirstStableValue) {
    const std::string byName = "computer name HOST-7\nvolume serial 5a3c9e01";
    const std::string byUuid = std::string("system uuid ") + kGuid;
    struct Case {
        const char* name;
        MachineValues values;
        std::string want;  // "" : none
    } cases[] = {
        {"machine GUID", Values(kGuid, "0A1B", "h", "1"), kGuid},
        {"machine GUID trimmed", Values(std::string(" ") + kGuid + "\r\n", {}, {}, {}), kGuid},
        {"no machine GUID", Values({}, "4C4C4544-0042-3510-8052-B7C04F4E3332", "h", "1"), byUuid},
        {"empty machine GUID", Values("", kGuid, {}, {}), byUuid},
        {"blank machine GUID", Values(" \t\r\n", kGuid, {}, {}), byUuid},
        {"all-zero system UUID",
         Values({}, "00000000-0000-0000-0000-000000000000", "HOST-7", "5a3c9e01"), byName},
        {"all-F system UUID",
         Values({}, "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "HOST-7", "5a3c9e01"), byName},
        {"all-f system UUID in lower case",
         Values({}, "ffffffff-ffff-ffff-ffff-ffffffffffff", "HOST-7", "5a3c9e01"), byName},
        {"no system UUID, the name in lower case", Values("", {}, " host-7 ", "5a3c9e01"), byName},
        // Only the ASCII letters of a name change case, as the identities of
        // machines named so far were derived.
        {"a name with letters beyond ASCII", Values({}, {}, "h\xC3\xB4st-7", "5a3c9e01"),
         "computer name H\xC3\xB4ST-7\nvolume serial 5a3c9e01"},
        {"empty system UUID", Values({}, "", "HOST-7", "5a3c9e01"), byName},
        {"a name without a volume serial", Values({}, {}, "HOST-7", {}), ""},
        {"a volume serial without a name", Values({}, {}, "", "5a3c9e01"), ""},
        {"nothing", Values({}, {}, {}, {}), ""},
        {"no sources at all", MachineValues{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        result::Result<std::string> text = StableMachineText(c.values)();
        if (c.want.empty()) {
            ASSERT_FALSE(text.ok()) << text.value();
            EXPECT_NE(text.error().Text().find("machine GUID"), std::string::npos);
            EXPECT_NE(text.error().Text().find("system UUID"), std::string::npos);
        } else {
            ASSERT_TRUE(text.ok()) << text.error().Text();
            EXPECT_EQ(text.value(), c.want);
        }
    }
}

// A file that cannot be written: every pass sends the identity derived from
// the first stable value the machine has, one of its own for each value
// (the machine GUID's as before); a new one each pass only with none.
TEST(Identity, UnwritableFileKeepsTheIdentityOfTheFirstStableValue) {
    std::string dir = testsupport::ScratchDir("identity-stable-values");
    std::string path = dir + "/quillet.conf";
    ASSERT_TRUE(std::filesystem::create_directories(path + ".tmp")) << "set-up: a blocked write";
    struct Case {
        const char* name;
        MachineValues values;
        std::string text;  // the machine text derived from; "" : none
    } cases[] = {
        {"machine GUID", Values(kGuid, kGuid, "HOST-7", "5a3c9e01"), kGuid},
        {"system UUID", Values({}, kGuid, "HOST-7", "5a3c9e01"),
         std::string("system uuid ") + kGuid},
        {"computer name and volume serial",
         Values("", "00000000-0000-0000-0000-000000000000", "HOST-7", "5a3c9e01"),
         "computer name HOST-7\nvolume serial 5a3c9e01"},
        {"none", Values({}, {}, "HOST-7", {}), ""},
    };
    std::vector<std::string> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MachineSource machine = StableMachineText(c.values);
        result::Result<std::string> first =
            GetUuid(path, nullptr, Fixed(std::string(16, '\x22')), machine);
        result::Result<std::string> second =
            GetUuid(path, nullptr, Fixed(std::string(16, '\x33')), machine);
        ASSERT_TRUE(first.ok());
        ASSERT_TRUE(second.ok());
        EXPECT_FALSE(std::filesystem::exists(path)) << "the write was not blocked";
        if (c.text.empty()) {
            EXPECT_EQ(first.value(), "22222222-2222-4222-a222-222222222222");
            EXPECT_EQ(second.value(), "33333333-3333-4333-b333-333333333333");
            continue;
        }
        EXPECT_EQ(second.value(), first.value());
        result::Result<std::string> derived = DerivedUuid(c.text, path);
        ASSERT_TRUE(derived.ok());
        EXPECT_EQ(first.value(), derived.value());
        for (const std::string& other : seen) EXPECT_NE(first.value(), other);
        seen.push_back(first.value());
    }
}

// A file that exists but cannot be read may hold the agent's identity: it is
// left as it is, and every pass sends the identity derived from the machine,
// as for a file that cannot be written; never an empty one.
TEST(Identity, UnreadableFileKeepsTheDerivedIdentity) {
    const std::string dir = testsupport::ScratchDir("identity-unreadable");
    const std::string path = dir + "/quillet.conf";
    ASSERT_TRUE(std::filesystem::create_directories(path)) << "set-up: a folder in its place";
    nvxlogger::Options o;
    o.unifiedLogFile = true;
    nvxlogger::Logger logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    result::Result<std::string> first =
        GetUuid(path, logger, Fixed(std::string(16, '\x22')), kMachine);
    // The random source is not needed.
    result::Result<std::string> second = GetUuid(path, logger, Failing, kMachine);
    // Without a machine text, a new identity.
    result::Result<std::string> fresh =
        GetUuid(path, logger, Fixed(std::string(16, '\x22')), NoMachine);
    result::Result<std::string> none = GetUuid(path, logger, Failing, NoMachine);
    logger->EndLogger();
    ASSERT_TRUE(first.ok()) << first.error().Text();
    ASSERT_TRUE(second.ok()) << second.error().Text();
    result::Result<std::string> derived = DerivedUuid(kMachine().value(), path);
    ASSERT_TRUE(derived.ok());
    EXPECT_EQ(first.value(), derived.value());
    EXPECT_EQ(second.value(), derived.value());
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh.value(), "22222222-2222-4222-a222-222222222222");
    EXPECT_FALSE(none.ok());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    const std::string log = testsupport::ReadFile(dir + "/quillet.log");
    EXPECT_NE(log.find("Error reading UUI file. read " + path + ": a folder, not a file"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("stays the same while the file cannot be read"), std::string::npos) << log;
}

// A read the system denies (as a folder's access list does to an agent
// account that may only run there): the same identity on every pass, and
// the system's reason in the log.
TEST(Identity, DeniedReadKeepsTheDerivedIdentity) {
    const std::string dir = testsupport::ScratchDir("identity-denied");
    const std::string path = dir + "/quillet.conf";
    const std::string id = "0a1b2c3d-0000-4000-8000-00000000abcd";
    WriteBytes(path, id);
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::none);
    if (std::ifstream(path).is_open()) {
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        GTEST_SKIP() << "this account reads files whatever their mode (root)";
    }
    nvxlogger::Options o;
    o.unifiedLogFile = true;
    nvxlogger::Logger logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    result::Result<std::string> first = GetUuid(path, logger, Failing, kMachine);
    result::Result<std::string> second = GetUuid(path, logger, Failing, kMachine);
    logger->EndLogger();
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(first.ok()) << first.error().Text();
    EXPECT_EQ(first.value(), DerivedUuid(kMachine().value(), path).value());
    EXPECT_EQ(second.value(), first.value());
    EXPECT_EQ(testsupport::ReadFile(path), id);
    const std::string log = testsupport::ReadFile(dir + "/quillet.log");
    EXPECT_NE(log.find("Error reading UUI file. open " + path + ": Permission denied"),
              std::string::npos)
        << log;
}

// A read that fails after the file opened leaves the file as it is, whatever
// bytes came before the failure (none, part of the identity, all of it): a
// failed read is no cut file to replace.
TEST(Identity, ReadFailingAfterOpenKeepsTheFile) {
    const std::string dir = testsupport::ScratchDir("identity-read-fails");
    const std::string path = dir + "/quillet.conf";
    const std::string id = "0a1b2c3d-0000-4000-8000-00000000abcd";
    WriteBytes(path, id);
    ASSERT_EQ(testsupport::ReadFile(path), id) << "set-up";
    nvxlogger::Options o;
    o.unifiedLogFile = true;
    nvxlogger::Logger logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    for (size_t before : {size_t(0), size_t(10), id.size()}) {
        int reads = 0;
        const platform::StdioReader read = [&](std::FILE* f, char* buf, size_t n) {
            if (reads++ == 0 && before > 0) return platform::ReadStdio(f, buf, std::min(n, before));
            return platform::StdioRead{0, true, EIO};
        };
        result::Result<std::string> got =
            GetUuid(path, logger, Fixed(std::string(16, '\x33')), kMachine, read);
        ASSERT_TRUE(got.ok()) << before << ": " << got.error().Text();
        EXPECT_EQ(got.value(), DerivedUuid(kMachine().value(), path).value()) << before;
        EXPECT_EQ(testsupport::ReadFile(path), id) << before;
    }
    logger->EndLogger();
    const std::string log = testsupport::ReadFile(dir + "/quillet.log");
    EXPECT_NE(log.find("Error reading UUI file. read " + path + ": " + std::strerror(EIO)),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("writing a new one"), std::string::npos) << log;
}

TEST(StdLog, LineFormat) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(StdLogLine(t, "NVX URL is not set"), "2026/01/05 07:08:09 NVX URL is not set\n");
    EXPECT_EQ(StdLogLine(t, "ends\n"), "2026/01/05 07:08:09 ends\n");
}

}  // namespace
}  // namespace quillet::cmd
