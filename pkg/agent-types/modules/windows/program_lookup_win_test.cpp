// A product program that is a batch file, found by the real lookup: the
// access check is asked about the file found, and the file runs by its path.
#include <windows.h>

#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/platform/program_trust.h"
#include "pkg/platform/utf16.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::AppRig;

// srvctl.bat is written to a scratch folder, then PATH names only that folder and PATHEXT includes
// .BAT, so the real FindProgramOnPath must resolve the bare name "srvctl" through the extension
// list.
TEST(ProductProgramLookup, BatchFileIsVettedAndRun) {
    const std::string dir = testsupport::ScratchDir("product-batch");
    ASSERT_FALSE(dir.empty());
    ASSERT_FALSE(platform::WriteNewFile(dir + "\\srvctl.bat", "@echo off\r\n"));
    // 32767 characters is the largest environment value Windows allows; static storage keeps the
    // two buffers off the stack.
    static wchar_t savedPath[32767], savedExt[32767];
    DWORD n = ::GetEnvironmentVariableW(L"PATH", savedPath, 32767);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, 32767u);
    n = ::GetEnvironmentVariableW(L"PATHEXT", savedExt, 32767);
    ASSERT_LT(n, 32767u);
    // If PATHEXT was unset, the restore below passes nullptr, which deletes the variable again.
    const bool hadExt = n > 0;
    ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", platform::Widen(dir).c_str()));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"PATHEXT", L".COM;.EXE;.BAT;.CMD"));

    AppRig rig;
    rig.module->ProgramLookup = [](const std::string& name) {
        return platform::FindProgramOnPath(name);
    };
    std::vector<std::string> vetted;
    rig.module->ProgramTrust = [&](const std::string& path) -> result::Result<bool> {
        vetted.push_back(path);
        return true;
    };
    AppDiscovery d(*rig.module, "app.db.oracle");
    d.RunProgram("srvctl", {platform::CmdArg::Literal("config"), platform::CmdArg::Literal("scan")},
                 [](const std::string&) { return types::DiscoveryScoreStatus("ok"); });
    ::SetEnvironmentVariableW(L"PATH", savedPath);
    ::SetEnvironmentVariableW(L"PATHEXT", hadExt ? savedExt : nullptr);

    // The expected path ends in .BAT, as spelled in PATHEXT, not in the .bat of the written file.
    // The trust check must be asked once, about that path, and the run's first argument must be
    // that path as a Value.
    const std::string found = dir + "\\srvctl.BAT";
    EXPECT_EQ(vetted, std::vector<std::string>{found});
    ASSERT_EQ(rig.fake->requests.size(), 1u);
    const auto& exec = rig.fake->requests[0];
    ASSERT_EQ(exec.Args.size(), 3u);
    EXPECT_EQ(exec.Args[0], platform::CmdArg::Value(found));
    EXPECT_EQ(rig.fake->ran, std::vector<std::string>{found + " config scan"});
}

}  // namespace
}  // namespace quillet::windows
