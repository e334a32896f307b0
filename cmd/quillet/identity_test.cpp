#include "cmd/quillet/identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST(Identity, UuidText) {
    EXPECT_EQ(FormatUuidV4(std::string(16, '\xff')), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(FormatUuidV4(std::string(16, '\0')), "00000000-0000-4000-8000-000000000000");
    EXPECT_FALSE(NewUuid(Failing).ok());
    EXPECT_FALSE(NewUuid(Fixed("short")).ok());
}

TEST(Identity, CreatedOnceThenReadBackUnchanged) {
    std::string dir = testsupport::ScratchDir("identity-once");
    std::string path = dir + "/quillet.conf";
    result::Result<std::string> first = GetUuid(path, nullptr, Fixed(std::string(16, '\x11')));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value(), "11111111-1111-4111-9111-111111111111");
    EXPECT_EQ(testsupport::ReadFile(path), first.value());  // no line end
    // A second run reads the file and does not need the random source.
    result::Result<std::string> second = GetUuid(path, nullptr, Failing);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), first.value());
}

TEST(Identity, HandEditedFileIsTakenWhole) {
    std::string dir = testsupport::ScratchDir("identity-edited");
    std::string path = dir + "/quillet.conf";
    {
        std::ofstream out(path, std::ios::binary);
        out << "  my-id\r\n";
    }
    result::Result<std::string> id = GetUuid(path, nullptr, Failing);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id.value(), "  my-id\r\n");
}

TEST(Identity, UnwritableFileStillGivesAnIdentity) {
    std::string dir = testsupport::ScratchDir("identity-unwritable");
    std::string path = dir + "/missing-dir/quillet.conf";
    result::Result<std::string> id = GetUuid(path, nullptr, Fixed(std::string(16, '\x22')));
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id.value().size(), 36u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Identity, UnreadableFileGivesEmptyIdentity) {
    // A directory in the file's place exists but cannot be read as a file.
    std::string dir = testsupport::ScratchDir("identity-dir");
    std::filesystem::create_directories(dir + "/quillet.conf");
    result::Result<std::string> id = GetUuid(dir + "/quillet.conf", nullptr, Failing);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id.value(), "");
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
