#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "pkg/nvx-shared/nvxlogger/global_config.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/platform/utf16.h"
#include "test/support/testsupport.h"

namespace quillet::nvxlogger {
namespace {

// The open log file either cannot be removed (Windows keeps an open file that
// was not shared for deletion), and then nothing is lost, or it is removed and
// the watcher creates it again for the next lines.
TEST(LoggerWindows, RemovingTheOpenLogFile) {
    const std::string dir = testsupport::ScratchDir("nvxlogger_win_remove");
    const std::string path = dir + "\\quillet.log";
    SetGlobalConfigPath(dir + "\\nvxlogger.json");
    Options o;
    o.unifiedLogFile = true;
    Logger log = NvxLogger::NewLogger(dir, "quillet", o);
    log->Infof("first line");
    for (int i = 0; i < 100 && testsupport::ReadFile(path).find("first") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool removed = DeleteFileW(platform::Widen(path).c_str()) != 0;
    if (removed) {
        for (int i = 0; i < 250 && GetFileAttributesW(platform::Widen(path).c_str()) ==
                                       INVALID_FILE_ATTRIBUTES;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    log->Infof("second line");
    log->EndLogger();
    SetGlobalConfigPath("");
    const std::string text = testsupport::ReadFile(path);
    EXPECT_NE(text.find("second line\n"), std::string::npos) << "removed=" << removed;
    if (!removed) EXPECT_NE(text.find("first line\n"), std::string::npos);
}

}  // namespace
}  // namespace quillet::nvxlogger
