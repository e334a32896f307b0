#include "pkg/platform/self_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test/support/testsupport.h"

namespace quillet::platform {
namespace {

void Write(const std::string& path, const std::string& data) {
    std::ofstream(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary)
        << data;
}

TEST(SelfReplace, KeepsTheOldFileForRollBack) {
    std::string dir = testsupport::ScratchDir("self_replace");
    std::string exe = dir + "/agent.exe";
    Write(exe, "old image");
    Write(OldExecutablePath(exe), "older roll-back copy");
    ReplaceOutcome out = ReplaceExecutable(exe, "new image");
    ASSERT_TRUE(out.error.IsNil()) << out.error.Text();
    EXPECT_EQ(testsupport::ReadFile(exe), "new image");
    EXPECT_EQ(testsupport::ReadFile(OldExecutablePath(exe)), "old image");
    EXPECT_EQ(std::filesystem::path(OldExecutablePath(exe)).filename(), ".agent.exe.old");

    // Rolling back: the kept copy returns over the new image.
    ASSERT_TRUE(RestoreExecutable(exe).IsNil());
    EXPECT_EQ(testsupport::ReadFile(exe), "old image");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(OldExecutablePath(exe))));
    // ... once: without a kept copy the new image stays.
    EXPECT_FALSE(RestoreExecutable(exe).IsNil());
    EXPECT_EQ(testsupport::ReadFile(exe), "old image");

    // Nothing to replace: an error, and nothing is left behind.
    ReplaceOutcome missing = ReplaceExecutable(dir + "/missing.exe", "x");
    EXPECT_FALSE(missing.error.IsNil());
    EXPECT_TRUE(missing.rollbackError.IsNil());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / ".missing.exe.new"));
}

}  // namespace
}  // namespace quillet::platform
