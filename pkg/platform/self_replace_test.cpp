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

TEST(SelfReplace, AStagedImageWaitsBesideTheExecutable) {
    std::string dir = testsupport::ScratchDir("self_replace_staged");
    std::string exe = dir + "/agent.exe";
    Write(exe, "old image");
    auto staged = StageExecutable(exe, "new image");
    ASSERT_TRUE(staged.ok()) << staged.error().Text();
    EXPECT_EQ(staged.value(), StagedExecutablePath(exe));
    EXPECT_EQ(std::filesystem::path(staged.value()).filename(), ".agent.exe.new");
    EXPECT_EQ(testsupport::ReadFile(staged.value()), "new image");
    EXPECT_EQ(testsupport::ReadFile(exe), "old image");

    // Not applied: the staged image goes, the executable stays as it was.
    DropStagedExecutable(exe);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(staged.value())));
    EXPECT_EQ(testsupport::ReadFile(exe), "old image");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(OldExecutablePath(exe))));

    // Applied: it takes the executable's place, the old one is kept.
    ASSERT_TRUE(StageExecutable(exe, "newer image").ok());
    ReplaceOutcome out = SwapInStagedExecutable(exe);
    ASSERT_TRUE(out.error.IsNil()) << out.error.Text();
    EXPECT_EQ(testsupport::ReadFile(exe), "newer image");
    EXPECT_EQ(testsupport::ReadFile(OldExecutablePath(exe)), "old image");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(staged.value())));
}

}  // namespace
}  // namespace quillet::platform
