// The program lookup on real files: PATHEXT order, relative, UNC and quoted
// PATH entries, and a batch file found run through cmd.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/platform/cmd_line.h"
#include "pkg/platform/process_win.h"
#include "pkg/platform/program_trust.h"
#include "pkg/platform/utf16.h"
#include "test/support/testsupport.h"

namespace quillet::platform {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
  public:
    // n from the first call counts the terminating NUL; the second returns the length without it,
    // so resize drops the NUL. ok_ records whether setting worked.
    ScopedVariable(const wchar_t* name, const std::string& value) : name_(name) {
        DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
        if (n > 0) {
            std::wstring old(n, L'\0');
            n = ::GetEnvironmentVariableW(name, old.data(), n);
            old.resize(n);
            old_ = old;
        }
        ok_ = ::SetEnvironmentVariableW(name, Widen(value).c_str()) != 0;
    }
    // With no saved value the variable is removed, so one the test created does not outlive it.
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    bool ok() const { return ok_; }

  private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
    bool ok_ = false;
};

// A directory below root with the given files in it; its path.
std::string MakeDir(const std::string& root, const std::string& name,
                    std::initializer_list<std::pair<const char*, const char*>> files) {
    // An empty result means CreateDirectoryW failed, an existing directory included, or
    // WriteNewFile returned true; callers check for empty.
    std::string dir = root + "\\" + name;
    if (!::CreateDirectoryW(Widen(dir).c_str(), nullptr)) return std::string();
    for (const auto& [file, text] : files)
        if (WriteNewFile(dir + "\\" + file, text)) return std::string();
    return dir;
}

TEST(ProgramLookup, SearchesThePathInTheSystemsExtensionOrder) {
    const std::string root = testsupport::ScratchDir("program-lookup");
    ASSERT_FALSE(root.empty());
    const std::string grid = MakeDir(root, "grid home", {{"srvctl.bat", "@echo srvctl\r\n"}});
    const std::string both =
        MakeDir(root, "both", {{"both.exe", "MZ"}, {"both.bat", "@echo both\r\n"}});
    const std::string semi = MakeDir(root, "semi;colon", {{"tool.cmd", "@echo tool\r\n"}});
    const std::string rel = MakeDir(root, "rel", {{"rel.exe", "MZ"}});
    // A directory is never the program.
    const std::string fake = MakeDir(root, "fake", {});
    ASSERT_FALSE(grid.empty() || both.empty() || semi.empty() || rel.empty() || fake.empty());
    // With .EXE before .BAT, this directory named srvctl.exe is tried before grid's srvctl.bat and
    // must be passed over.
    ASSERT_TRUE(::CreateDirectoryW(Widen(fake + "\\srvctl.exe").c_str(), nullptr));

    // Relative entries would resolve here; they are not searched.
    wchar_t cwd[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(Widen(root).c_str()));
    // Restores the working directory when the test ends, also after an early ASSERT return.
    struct Back {
        const wchar_t* dir;
        ~Back() { ::SetCurrentDirectoryW(dir); }
    } back{cwd};

    // An unreachable UNC share, two relative entries, fake, grid, both with a trailing backslash,
    // and semi quoted because its name holds a semicolon.
    const std::string path = "\\\\no-such-host.invalid\\share\\bin;rel;.\\rel;" + fake + ";" +
                             grid + ";" + both + "\\;\"" + semi + "\"";
    ScopedVariable pathVar(L"PATH", path);
    ASSERT_TRUE(pathVar.ok());
    {
        ScopedVariable ext(L"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.JS");
        ASSERT_TRUE(ext.ok());
        auto srvctl = FindProgramOnPath("srvctl");
        ASSERT_TRUE(srvctl.ok()) << srvctl.error().Text();
        // Case is ignored in the comparison, as Windows file names ignore it.
        EXPECT_EQ(unicode::AsciiLower(srvctl.value()), unicode::AsciiLower(grid + "\\srvctl.bat"));
        auto exe = FindProgramOnPath("both");
        ASSERT_TRUE(exe.ok()) << exe.error().Text();
        EXPECT_EQ(unicode::AsciiLower(exe.value()), unicode::AsciiLower(both + "\\both.exe"));
        auto tool = FindProgramOnPath("tool");
        ASSERT_TRUE(tool.ok()) << tool.error().Text();
        EXPECT_EQ(unicode::AsciiLower(tool.value()), unicode::AsciiLower(semi + "\\tool.cmd"));
        // rel.exe is reachable only through the relative entries, so it is not found.
        EXPECT_FALSE(FindProgramOnPath("rel").ok());
        EXPECT_FALSE(FindProgramOnPath("no-such-program-here").ok());
    }
    {
        // The system's order decides between two files of one directory.
        ScopedVariable ext(L"PATHEXT", ".BAT;.EXE");
        ASSERT_TRUE(ext.ok());
        auto bat = FindProgramOnPath("both");
        ASSERT_TRUE(bat.ok()) << bat.error().Text();
        EXPECT_EQ(unicode::AsciiLower(bat.value()), unicode::AsciiLower(both + "\\both.bat"));
    }
    {
        // Without PATHEXT, cmd's own list.
        ScopedVariable ext(L"PATHEXT", "");
        ASSERT_TRUE(ext.ok());
        // The ScopedVariable keeps the old PATHEXT to restore; removing the variable makes the
        // lookup see none.
        ASSERT_TRUE(::SetEnvironmentVariableW(L"PATHEXT", nullptr));
        auto srvctl = FindProgramOnPath("srvctl");
        ASSERT_TRUE(srvctl.ok()) << srvctl.error().Text();
        EXPECT_EQ(unicode::AsciiLower(srvctl.value()), unicode::AsciiLower(grid + "\\srvctl.bat"));
    }
}

// A batch file found runs through cmd.exe by its quoted absolute path: the
// operators in its folder's name and in a value stay inert.
TEST(ProgramLookup, BatchFileFoundRunsThroughCmd) {
    const std::string root = testsupport::ScratchDir("program-lookup-run");
    ASSERT_FALSE(root.empty());
    const std::string dir =
        MakeDir(root, "a & b (x86)", {{"echoargs.bat", "@echo off\r\necho [%1] [%2]\r\n"}});
    ASSERT_FALSE(dir.empty());
    ScopedVariable pathVar(L"PATH", dir);
    ASSERT_TRUE(pathVar.ok());
    ScopedVariable ext(L"PATHEXT", ".COM;.EXE;.BAT;.CMD");
    ASSERT_TRUE(ext.ok());
    auto found = FindProgramOnPath("echoargs");
    ASSERT_TRUE(found.ok()) << found.error().Text();
    auto cmd = CmdExePath();
    ASSERT_TRUE(cmd.ok()) << cmd.error().Text();
    // As a value, the found path keeps its & and parentheses inert; the first value reaches the
    // batch file quoted as %1, and the literal two is %2.
    auto line = CmdCommandLine(cmd.value(), {CmdArg::Value(found.value()),
                                             CmdArg::Value("x & y | z"), CmdArg::Literal("two")});
    ASSERT_TRUE(line.ok()) << line.error().Text();
    ProcessOptions options;
    // A hung child fails the test after a minute instead of stalling it.
    options.timeLimit = std::chrono::seconds(60);
    auto run = RunProcess(cmd.value(), line.value(), options);
    ASSERT_TRUE(run.ok()) << run.error().Text();
    EXPECT_EQ(run->exitCode, 0u);
    std::string out = run->output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    EXPECT_EQ(out, "[\"x & y | z\"] [two]");
}

}  // namespace
}  // namespace quillet::platform
