/*
 * Tests for the Windows directory watch: removals reach onRemoved only through Poll, on the
 * polling thread, with none lost between polls, and a directory that does not exist fails
 * WatchDirectory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pkg/nvx-shared/nvxlogger/watchers.h"
#include "pkg/platform/file_info.h"
#include "pkg/platform/stdio_file.h"
#include "test/support/testsupport.h"

namespace quillet::nvxlogger {
namespace {

// The watch has no thread: removals reach the callback only from Poll, on the
// polling thread, and none is lost between two polls.
TEST(DirWatchWindows, RemovalsArriveThroughPoll) {
    const std::string dir = testsupport::ScratchDir("nvxlogger_watch");
    std::vector<std::string> removed;
    std::vector<std::string> errors;
    const std::thread::id self = std::this_thread::get_id();
    bool otherThread = false;
    auto watch = WatchDirectory(
        dir,
        [&](const std::string& name) {
            // Records whether any removal callback ran off the test thread.
            otherThread = otherThread || std::this_thread::get_id() != self;
            removed.push_back(name);
        },
        [&](const std::string& err) { errors.push_back(err); });
    ASSERT_TRUE(watch.ok()) << watch.error().Text();

    // Both files are created and removed before the first Poll, so the pending read must hold both
    // removals.
    for (const char* name : {"a.log", "b.log"}) {
        const std::string path = dir + "\\" + name;
        ASSERT_TRUE(platform::StdioWriteAndClose(platform::OpenStdio(path, "wb"), ""));
        ASSERT_TRUE(platform::RemoveFile(path));
    }
    // No callback ran although time passed: nothing is delivered without Poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(removed.empty());

    // Up to 100 polls 20 ms apart, about two seconds, stopping once both names arrive.
    for (int i = 0; i < 100 && removed.size() < 2; ++i) {
        watch.value()->Poll();
        if (removed.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(removed, (std::vector<std::string>{"a.log", "b.log"}));
    EXPECT_FALSE(otherThread);
    EXPECT_TRUE(errors.empty());
}

TEST(DirWatchWindows, MissingDirectoryIsAnError) {
    // The scratch directory exists but "absent" beneath it is never made, so opening it fails.
    const std::string dir = testsupport::ScratchDir("nvxlogger_watch_missing") + "\\absent";
    auto watch = WatchDirectory(
        dir, [](const std::string&) {}, [](const std::string&) {});
    EXPECT_FALSE(watch.ok());
}

}  // namespace
}  // namespace quillet::nvxlogger
