/*
 * Checks two POSIX behaviours of the unified log file. A log removed while the logger runs is made
 * anew and receives the later lines. Even under a zero umask, the log file gets no group or other
 * write bits, and the switch file is made with mode 0644. Each test points the switch file into
 * its own scratch directory and resets that path before reading the results.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "pkg/nvx-shared/nvxlogger/global_config.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "test/support/testsupport.h"

namespace quillet::nvxlogger {
namespace {

Logger NewUnified(const std::string& dir) {
    SetGlobalConfigPath(dir + "/nvxlogger.json");
    Options o;
    o.unifiedLogFile = true;
    return NvxLogger::NewLogger(dir, "quillet", o);
}

TEST(LoggerPosix, RemovedLogFileIsRecreated) {
    const std::string dir = testsupport::ScratchDir("nvxlogger_recreate");
    const std::string path = dir + "/quillet.log";
    Logger log = NewUnified(dir);
    // The line must reach the file before the unlink, or it could land in the new file and defeat
    // the second expectation; the loop polls up to 100 times, 20 ms apart.
    log->Infof("into the old file");
    // Wait until the consumer has written it, then remove the file.
    for (int i = 0; i < 100 && testsupport::ReadFile(path).find("old file") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(::unlink(path.c_str()), 0);
    struct stat st {};
    // The loop waits up to ten seconds (500 × 20 ms) for the file to exist again, so that the next
    // line goes into a file the logger made itself.
    for (int i = 0; i < 500 && ::stat(path.c_str(), &st) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    log->Infof("into the new file");
    log->EndLogger();
    SetGlobalConfigPath("");
    const std::string text = testsupport::ReadFile(path);
    EXPECT_NE(text.find("into the new file\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("into the old file"), std::string::npos) << text;
}

TEST(LoggerPosix, LogFileIsNotWritableByOthers) {
    const std::string dir = testsupport::ScratchDir("nvxlogger_mode");
    // A zero umask strips nothing, so any protection on the log file must come from the mode the
    // logger requests; the old mask is restored before the checks.
    const mode_t old = ::umask(0);
    Logger log = NewUnified(dir);
    log->EndLogger();
    ::umask(old);
    SetGlobalConfigPath("");
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/quillet.log").c_str(), &st), 0);
    // 0022 selects the group and other write bits, which must both be clear.
    EXPECT_EQ(st.st_mode & 0022, 0u);
    ASSERT_EQ(::stat((dir + "/nvxlogger.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace quillet::nvxlogger
