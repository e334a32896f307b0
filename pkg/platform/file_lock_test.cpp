#include "pkg/platform/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pkg/platform/stdio_file.h"
#include "test/support/testsupport.h"

namespace quillet::platform {
namespace {

std::chrono::steady_clock::time_point Soon() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
}

// The lock goes with the object that holds it: a moved-from object releases
// nothing, and the holder releases it when it unlocks, is replaced or ends.
TEST(LockedFile, TheLockStaysWithItsHolderUntilTheHolderLetsGo) {
    const std::string dir = testsupport::ScratchDir("file_lock");
    const std::string file = dir + "/locked.txt";
    const std::string other = dir + "/other.txt";
    ASSERT_TRUE(StdioWriteAndClose(OpenStdio(file, "wb"), "data"));
    ASSERT_TRUE(StdioWriteAndClose(OpenStdio(other, "wb"), "other"));
    const std::string busy = "lock " + file + ": time-out";

    LockedFile holder;
    {
        auto first = LockedFile::Lock(file, Soon());
        ASSERT_TRUE(first.ok()) << first.error().Text();
        holder = std::move(first.value());
    }
    auto second = LockedFile::Lock(file, Soon());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().Text(), busy);
    auto content = holder.ReadAll(64);
    ASSERT_TRUE(content.ok()) << content.error().Text();
    EXPECT_EQ(content.value(), "data");

    holder.Unlock();
    auto third = LockedFile::Lock(file, Soon());
    ASSERT_TRUE(third.ok()) << third.error().Text();
    holder = std::move(third.value());
    EXPECT_EQ(LockedFile::Lock(file, Soon()).error().Text(), busy);

    // Taking another lock in its place releases this one.
    auto next = LockedFile::Lock(other, Soon());
    ASSERT_TRUE(next.ok()) << next.error().Text();
    holder = std::move(next.value());
    {
        auto again = LockedFile::Lock(file, Soon());
        ASSERT_TRUE(again.ok()) << again.error().Text();
    }
    EXPECT_EQ(LockedFile::Lock(other, Soon()).error().Text(), "lock " + other + ": time-out");
    holder = LockedFile();
    EXPECT_TRUE(LockedFile::Lock(other, Soon()).ok());
}

}  // namespace
}  // namespace quillet::platform
