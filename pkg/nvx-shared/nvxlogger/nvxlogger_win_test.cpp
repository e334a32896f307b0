#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "pkg/nvx-shared/nvxlogger/global_config.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/platform/utf16.h"
#include "test/support/testsupport.h"

namespace quillet::nvxlogger {
namespace {

// The open log file can be removed while the agent writes it. Windows removes
// it when the last handle closes: the next write finds the removal pending and
// creates the file anew, and the watcher sees the removal. Wine reports no
// pending removal and keeps the file until it is closed, so the next lines
// land in it there; either way none is lost.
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
    ASSERT_NE(DeleteFileW(platform::Widen(path).c_str()), 0) << GetLastError();
    log->Infof("second line");
    log->EndLogger();
    SetGlobalConfigPath("");
    const std::string text = testsupport::ReadFile(path);
    EXPECT_NE(text.find("second line\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace quillet::nvxlogger
