// The identity file on Windows, where a file can be marked read-only.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "cmd/quillet/identity.h"
#include "pkg/platform/utf16.h"
#include "test/support/testsupport.h"

namespace quillet::cmd {
namespace {

RandomSource Fixed(char byte) {
    return [byte](size_t n) -> result::Result<std::string> { return std::string(n, byte); };
}

result::Result<std::string> Machine() {
    return std::string("4c4c4544-0042-3510-8052-b7c04f4e3332");
}

// A read-only quillet.conf in a scratch folder, and the log of the passes.
struct ReadOnlyFile {
    explicit ReadOnlyFile(const std::string& content) {
        dir = testsupport::ScratchDir("identity-readonly");
        path = dir + "\\quillet.conf";
        {
            std::ofstream out(path, std::ios::binary);
            out << content;
        }
        wide = platform::Widen(path);
        made = ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
        nvxlogger::Options o;
        o.unifiedLogFile = true;
        logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    }
    ~ReadOnlyFile() { ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL); }
    std::string Log() {
        logger->EndLogger();
        return testsupport::ReadFile(dir + "\\quillet.log");
    }
    std::string dir, path;
    std::wstring wide;
    bool made = false;
    nvxlogger::Logger logger;
};

// Whether this system keeps a read-only file from being replaced by a
// rename (Windows does; Wine maps the attribute to mode bits only, and the
// rename goes through).
bool ReadOnlyFilesResistReplacement() {
    const std::string dir = testsupport::ScratchDir("identity-readonly-probe");
    const std::wstring target = platform::Widen(dir + "\\target");
    const std::wstring other = platform::Widen(dir + "\\other");
    std::ofstream(dir + "\\target") << "t";
    std::ofstream(dir + "\\other") << "o";
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    const bool replaced = ::MoveFileExW(other.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    return !replaced;
}

TEST(IdentityWin, ReadOnlyFileWithAnIdentityIsRead) {
    const std::string id = "0a1b2c3d-0000-4000-8000-00000000abcd";
    ReadOnlyFile file(id);
    ASSERT_TRUE(file.made) << "set-up: the read-only file";
    for (char byte : {'\x22', '\x33'}) {
        auto got = GetUuid(file.path, file.logger, Fixed(byte), Machine);
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.value(), id);
    }
    EXPECT_EQ(testsupport::ReadFile(file.path), id);
    const std::string log = file.Log();
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// A read-only file that holds no identity cannot be replaced: every pass
// sends the same identity, and the system's reason is logged.
TEST(IdentityWin, ReadOnlyFileWithoutAnIdentityKeepsOneIdentity) {
    if (!ReadOnlyFilesResistReplacement()) {
        GTEST_SKIP() << "this system replaces read-only files by a rename";
    }
    ReadOnlyFile file("1111");
    ASSERT_TRUE(file.made) << "set-up: the read-only file";
    auto first = GetUuid(file.path, file.logger, Fixed('\x22'), Machine);
    auto second = GetUuid(file.path, file.logger, Fixed('\x33'), Machine);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(HoldsIdentity(first.value()));
    EXPECT_EQ(second.value(), first.value());
    EXPECT_EQ(testsupport::ReadFile(file.path), "1111");
    const std::string log = file.Log();
    EXPECT_NE(log.find("Error writing UUID to file. rename "), std::string::npos) << log;
    EXPECT_NE(log.find("Access is denied."), std::string::npos) << log;
}

// A file that another program holds open without sharing cannot be read:
// the pass takes the identity derived from the machine, the same each time,
// and logs the reason; the file is left as it is.
TEST(IdentityWin, FileHeldByAnotherProgramKeepsTheDerivedIdentity) {
    const std::string id = "0a1b2c3d-0000-4000-8000-00000000abcd";
    const std::string dir = testsupport::ScratchDir("identity-held");
    const std::string path = dir + "\\quillet.conf";
    std::ofstream(path, std::ios::binary) << id;
    ASSERT_EQ(testsupport::ReadFile(path), id) << "set-up: the identity file";
    nvxlogger::Options o;
    o.unifiedLogFile = true;
    nvxlogger::Logger logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    std::string first, second;
    {
        const std::wstring wide = platform::Widen(path);
        HANDLE held = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << "set-up: the file held without sharing";
        auto a = GetUuid(path, logger, Fixed('\x22'), Machine);
        auto b = GetUuid(path, logger, Fixed('\x33'), Machine);
        ::CloseHandle(held);
        ASSERT_TRUE(a.ok());
        ASSERT_TRUE(b.ok());
        first = a.value();
        second = b.value();
    }
    logger->EndLogger();
    EXPECT_EQ(first, DerivedUuid(Machine().value(), path).value());
    EXPECT_EQ(second, first);
    EXPECT_EQ(testsupport::ReadFile(path), id);
    const std::string log = testsupport::ReadFile(dir + "\\quillet.log");
    EXPECT_NE(log.find("Error reading UUI file. open " + path + ": Permission denied"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace quillet::cmd
