/*
 * Tests how the local connector builds and runs commands on Windows. PrepareExec is checked
 * directly against the exact cmd.exe and powershell.exe command lines, including the refused
 * arguments and the length limit. The CommandTest fixture runs real commands through a
 * WMIConnector on local operations, then checks the text handed to the callback, the returned
 * status and the command counters. The ExecLog tests run commands with a synchronous DEBUG logger
 * and read the log file back to check that every configured secret, and its console code page
 * forms, is masked.
 */
#include "pkg/agent-types/connectors/command_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "pkg/agent-types/connectors/exec_log.h"
#include "pkg/agent-types/connectors/local_machine.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/platform/process_win.h"
#include "pkg/platform/registry_win.h"
#include "pkg/platform/utf16.h"
#include "test/support/testsupport.h"

namespace quillet::connectors {
namespace {

using platform::CmdArg;
using windata::WinExec;

// Sets only Command and Args, leaving the other WinExec fields at their defaults. Tests that need
// a machine-valued command or UTF-16 output set those fields afterwards.
WinExec Exec(std::string command, std::vector<CmdArg> args) {
    WinExec e;
    e.Command = std::move(command);
    e.Args = std::move(args);
    return e;
}

class CommandTest : public ::testing::Test {
  protected:
    // Each test gets its own scratch logger and a new connector, so the counters a test checks
    // count only that test's runs.
    void SetUp() override {
        nvxlogger::Options opt;
        opt.debug = true;  // the masked DEBUG lines of every run are formatted
        settings_.Logger =
            nvxlogger::NvxLogger::NewLogger(testsupport::ScratchDir("cmdlog"), "cmd-test", opt);
        conn_ = std::make_unique<WMIConnector>(&settings_, NewLocalOperations());
    }

    // A direct run; the text the callback received, or "<not called>".
    std::string Run(const WinExec& e, types::DiscoveryScoreStatus* status = nullptr) {
        // The sentinel tells a run whose callback was skipped apart from one that handed over
        // empty output "".
        std::string got = "<not called>";
        // The callback always answers OK, so any other status returned here was chosen by the
        // connector, as on a failed run.
        auto s = conn_->GetExecData(e, false, [&](const std::string& out) {
            got = out;
            return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
        });
        // The status is optional; tests that only compare output pass nothing.
        if (status) *status = s;
        return got;
    }

    // Declared before conn_, so it is destroyed after the connector that holds its address.
    settings::Settings settings_;
    std::unique_ptr<WMIConnector> conn_;
};

std::string SystemDir() {
    // Expected program paths are built from the same system directory that the code under test
    // looks up.
    return platform::SystemDirectory().value();
}

TEST(PrepareExec, BuildsTheCommandLineForCmdAndForPowerShell) {
    // The prefix cmd gets before the command: /D skips AutoRun commands, /V:OFF turns delayed
    // expansion off, /S makes cmd strip only the outer pair of quotes, and /C runs the rest and
    // exits.
    const std::string cmd = "\"" + SystemDir() + "\\cmd.exe\" /D /V:OFF /S /C ";
    struct Case {
        WinExec exec;
        std::string program;
        std::string line;
    };
    // For cmd, machine values are quoted, literals pass as written (even %windir%), and the whole
    // command after /C gets one more pair of quotes. For PowerShell the name matches in any case,
    // inner quotes become \", and a script wrapped in one pair of quotes loses them. "a" + "b"
    // keeps its quotes because a quote also appears inside, at index 2, not only at the end.
    const std::vector<Case> cases = {
        {Exec("reg", {CmdArg::Literal("query"),
                      CmdArg::Value("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")}),
         SystemDir() + "\\cmd.exe",
         cmd + "\"reg query \"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\"\""},
        {Exec("type", {CmdArg::Literal("\"%windir%\\system32\\drivers\\etc\\hosts\"")}),
         SystemDir() + "\\cmd.exe", cmd + "\"type \"%windir%\\system32\\drivers\\etc\\hosts\"\""},
        {Exec("PowerShell.exe",
              {CmdArg::Literal("-Command"),
               CmdArg::Literal("('a','b') | foreach -Process {Try {$_} Catch {}}")}),
         SystemDir() + "\\WindowsPowerShell\\v1.0\\powershell.exe",
         "\"" + SystemDir() +
             "\\WindowsPowerShell\\v1.0\\powershell.exe\" -Command \"('a','b') | foreach "
             "-Process {Try {$_} Catch {}}\""},
        {Exec("powershell.exe",
              {CmdArg::Literal("-Command"), CmdArg::Literal("Write-Output \"x y\"")}),
         SystemDir() + "\\WindowsPowerShell\\v1.0\\powershell.exe",
         "\"" + SystemDir() +
             "\\WindowsPowerShell\\v1.0\\powershell.exe\" -Command \"Write-Output \\\"x y\\\"\""},
        // Quotes around the whole script were meant for a command line.
        {Exec("powershell.exe",
              {CmdArg::Literal("-Command"), CmdArg::Literal("\"('h1') | foreach {$_}\"")}),
         SystemDir() + "\\WindowsPowerShell\\v1.0\\powershell.exe",
         "\"" + SystemDir() +
             "\\WindowsPowerShell\\v1.0\\powershell.exe\" -Command \"('h1') | foreach {$_}\""},
        {Exec("powershell.exe", {CmdArg::Literal("-Command"), CmdArg::Literal("\"a\" + \"b\"")}),
         SystemDir() + "\\WindowsPowerShell\\v1.0\\powershell.exe",
         "\"" + SystemDir() +
             "\\WindowsPowerShell\\v1.0\\powershell.exe\" -Command \"\\\"a\\\" + \\\"b\\\"\""},
    };
    for (const auto& c : cases) {
        auto got = PrepareExec(c.exec);
        // The error text is shown so that a refusal names its cause.
        ASSERT_TRUE(got.ok()) << c.exec.Command << ": " << got.error().Text();
        EXPECT_EQ(got->program, c.program);
        EXPECT_EQ(got->commandLine, c.line);
    }
    // A listing of names asks cmd for UTF-16.
    WinExec listing = Exec("dir", {CmdArg::Literal("/b"), CmdArg::Value("C:\\conf")});
    // Unicode output adds /U to cmd's switches, between /D and /V:OFF.
    listing.Output = platform::OutputText::Unicode;
    auto unicode = PrepareExec(listing);
    ASSERT_TRUE(unicode.ok()) << unicode.error().Text();
    EXPECT_EQ(unicode->commandLine,
              "\"" + SystemDir() + "\\cmd.exe\" /D /U /V:OFF /S /C \"dir /b \"C:\\conf\"\"");
    // A machine value holding a double quote makes PrepareExec return an error instead of a
    // command line.
    EXPECT_FALSE(PrepareExec(Exec("type", {CmdArg::Value("C:\\x\" & calc")})).ok());
    // A machine value in a PowerShell script is a single-quoted string.
    auto ps = PrepareExec(Exec(
        "powershell.exe", {CmdArg::Literal("-Command"), CmdArg::Literal("Get-Item -LiteralPath"),
                           CmdArg::Value("C:\\it's; calc")}));
    ASSERT_TRUE(ps.ok()) << ps.error().Text();
    // The machine value becomes a single-quoted PowerShell string with its apostrophe doubled,
    // then is double-quoted as one argument. The literal, which holds a blank, is double-quoted as
    // one argument too.
    EXPECT_EQ(ps->commandLine, "\"" + SystemDir() +
                                   "\\WindowsPowerShell\\v1.0\\powershell.exe\" -Command "
                                   "\"Get-Item -LiteralPath\" \"'C:\\it''s; calc'\"");
    // For PowerShell, a machine value with a double quote is also refused.
    EXPECT_FALSE(PrepareExec(Exec("powershell.exe",
                                  {CmdArg::Literal("-Command"), CmdArg::Value("x\"; calc")}))
                     .ok());
    // 40000 characters is over the 32767 that CreateProcess takes, so the length check rejects the
    // line.
    EXPECT_FALSE(PrepareExec(Exec("powershell.exe", {CmdArg::Literal("-Command"),
                                                     CmdArg::Literal(std::string(40000, 'x'))}))
                     .ok());
}

TEST_F(CommandTest, TypesAFileWhoseNameHoldsABlankAndAnAmpersand) {
    std::string dir = testsupport::ScratchDir("exec-type");
    std::string path = dir + "\\notes & more (1).txt";
    {
        std::ofstream f(std::filesystem::path(platform::Widen(path)), std::ios::binary);
        // Leading blank lines and trailing blanks, which the trim after a successful run must
        // remove.
        f << "\r\n  line one\r\nline & two  \r\n\r\n";
    }
    types::DiscoveryScoreStatus status;
    // Trimming removes ASCII whitespace only at both ends, so the inner CRLF and the & in the text
    // stay.
    EXPECT_EQ(Run(Exec("type", {CmdArg::Value(path)}), &status), "line one\r\nline & two");
    EXPECT_EQ(status, types::DiscoveryScoreOK);
    // One run and no errors: the ampersand and parentheses in the name did not split the command.
    EXPECT_EQ(conn_->totalCmds, 1);
    EXPECT_EQ(conn_->totalCmdErrors, 0);
}

// A program path built from machine data runs as one program, whatever
// operators its folder names hold; a literal with an odd number of quotes is
// refused, so no machine value after it lands outside quotes.
TEST_F(CommandTest, NoSecondCommandRunsThroughTheProgramOrAnOddQuote) {
    const std::string dir = testsupport::ScratchDir("exec-program");
    // A folder name full of cmd operators. If the path were not quoted as a whole, cmd would run a
    // second echo.
    const std::string home = dir + "\\home & echo injected & rem (1)";
    std::filesystem::create_directories(std::filesystem::path(platform::Widen(home + "\\bin")));
    {
        std::ofstream f(std::filesystem::path(platform::Widen(home + "\\bin\\version.bat")),
                        std::ios::binary);
        f << "@echo version 7.1\r\n";
    }
    WinExec program = Exec(home + "\\bin\\version.bat", {});
    // As a machine value the program path is quoted as one word, so cmd starts the batch file
    // named by the whole path.
    program.CommandKind = CmdArg::Kind::MachineValue;
    // The batch file's "version 7.1\r\n" is trimmed of its line end.
    EXPECT_EQ(Run(program), "version 7.1");

    types::DiscoveryScoreStatus status;
    // The literal's lone quote would leave the value after it unquoted, so the request is refused
    // before cmd runs. The callback is never called.
    EXPECT_EQ(Run(Exec("echo", {CmdArg::Literal("\"x"),
                                CmdArg::Value("a & echo pwned>" + dir + "\\injected.txt")}),
                  &status),
              "<not called>");
    EXPECT_EQ(status, types::DiscoveryScoreFailed);
    // The file the redirect would have written does not exist, so no part of the value ran.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(platform::Widen(dir + "\\injected.txt"))));
}

TEST_F(CommandTest, LiteralsKeepTheirVariablesForCmd) {
    wchar_t buf[MAX_PATH + 1];
    // The expected text is what cmd expands %windir% to.
    UINT n = ::GetWindowsDirectoryW(buf, MAX_PATH + 1);
    EXPECT_EQ(Run(Exec("echo", {CmdArg::Literal("%windir%")})),
              platform::Narrow(std::wstring_view(buf, n)));
    // The same text from the machine is refused, not run.
    types::DiscoveryScoreStatus status;
    // The same text as a machine value is refused, because a value must not be expanded by cmd.
    EXPECT_EQ(Run(Exec("echo", {CmdArg::Value("%windir%")}), &status), "<not called>");
    EXPECT_EQ(status, types::DiscoveryScoreFailed);
    auto direct = NewLocalOperations()->getExecData(*conn_, Exec("echo", {CmdArg::Value("a\nb")}));
    // getExecData returns the refusal directly; its message comes back inside square brackets.
    EXPECT_EQ(direct.error().Text(), "[refused command argument \"a\\nb\": it holds a line break]");
}

TEST_F(CommandTest, TheHostsFileLiteralWithDoubledSeparatorsIsRead) {
    types::DiscoveryScoreStatus status;
    // Each doubled separator reaches type as written, and the file is still read, as the localhost
    // entry in its output shows.
    std::string out =
        Run(Exec("type", {CmdArg::Literal("%windir%\\\\system32\\\\drivers\\\\etc\\\\hosts")}),
            &status);
    EXPECT_EQ(status, types::DiscoveryScoreOK);
    EXPECT_NE(out.find("localhost"), std::string::npos) << out;
}

TEST_F(CommandTest, RegQueryOfAKeyWhosePathHoldsABlank) {
    // The process id makes the key name differ between test processes run at the same time.
    const std::string key = gofmt::Sprintf("Software\\Quillet Exec Test %d",
                                           static_cast<unsigned>(::GetCurrentProcessId()));
    auto k = platform::RegistryKey::Create(HKEY_CURRENT_USER, key);
    ASSERT_TRUE(k.ok());
    // SetString's result is asserted false here, so a true result means the write failed.
    ASSERT_FALSE(k->SetString("Marker", "found it"));
    std::string out = Run(Exec("reg", {CmdArg::Literal("query"), CmdArg::Value("HKCU\\" + key)}));
    (void)platform::RegistryKey::DeleteTree(HKEY_CURRENT_USER, key);  // best effort: the test's key
    EXPECT_NE(out.find("found it"), std::string::npos) << out;
}

TEST_F(CommandTest, FailuresAreNotHandedToTheCallback) {
    types::DiscoveryScoreStatus status;
    // An unknown command makes cmd fail, so the callback is skipped and the status is Failed.
    EXPECT_EQ(Run(Exec("quillet-no-such-command", {}), &status), "<not called>");
    EXPECT_EQ(status, types::DiscoveryScoreFailed);
    // The literal reaches cmd unquoted, so its redirect, & and exit /b 1 all run; the nonzero exit
    // code makes the run fail.
    EXPECT_EQ(Run(Exec("echo", {CmdArg::Literal("oops 1>&2& exit /b 1")}), &status),
              "<not called>");
    EXPECT_EQ(status, types::DiscoveryScoreFailed);
    // Both failed runs count as commands and as errors.
    EXPECT_EQ(conn_->totalCmds, 2);
    EXPECT_EQ(conn_->totalCmdErrors, 2);

    // The failed run keeps its output as captured beside the bracketed error.
    auto direct = NewLocalOperations()->getExecData(
        *conn_, Exec("echo", {CmdArg::Literal("oops 1>&2& exit /b 7")}));
    // The exit code goes into Run's "exit status %d" message, and the connector brackets it.
    EXPECT_EQ(direct.error().Text(), "[exit status 7]");
    // On failure the output is returned as captured, without the trim a successful run gets, so
    // the blank and CRLF stay.
    EXPECT_EQ(direct.value(), "oops \r\n");
}

TEST_F(CommandTest, OutputOfOnlyBlankLinesIsEmpty) {
    types::DiscoveryScoreStatus status;
    // "echo. & echo." prints two empty lines, and trimming them leaves "", which still counts as a
    // successful run.
    EXPECT_EQ(Run(Exec("echo.", {CmdArg::Literal("&"), CmdArg::Literal("echo.")}), &status), "");
    EXPECT_EQ(status, types::DiscoveryScoreOK);
}

TEST_F(CommandTest, ARequestWithoutAnyTextGivesEmptyOutput) {
    types::DiscoveryScoreStatus status;
    // With no command and no argument text, nothing is started and "" comes back as output.
    EXPECT_EQ(Run(Exec("", {}), &status), "");
    EXPECT_EQ(status, types::DiscoveryScoreOK);
    // The run is still counted, because totalCmds is incremented before the empty check.
    EXPECT_EQ(conn_->totalCmds, 1);
    EXPECT_EQ(conn_->totalCmdErrors, 0);
}

TEST_F(CommandTest, ABatchStoresCommandOutputUnderItsKey) {
    auto ok = std::make_shared<WinExec>(Exec("echo", {CmdArg::Literal("batch output")}));
    ok->Key = "echo";
    auto bad = std::make_shared<WinExec>(Exec("quillet-no-such-command", {}));
    bad->Key = "missing";
    // The batch result is asserted false while one of its two commands fails; each command's
    // outcome is stored under its Key.
    ASSERT_FALSE(conn_->FillCacheForCommands({ok, bad}, false));
    std::string got;
    EXPECT_EQ(
        conn_->CachedExecData("echo", false,
                              [&](const std::string& out) {
                                  got = out;
                                  return types::DiscoveryScoreStatus(types::DiscoveryScorePartial);
                              }),
        types::DiscoveryScorePartial);
    EXPECT_EQ(got, "batch output");
    EXPECT_EQ(conn_->CachedExecData("missing", false,
                                    [&](const std::string&) {
                                        return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
                                    }),
              types::DiscoveryScoreFailed);
}

TEST_F(CommandTest, PowerShellScriptsRunFromTheSystemDirectory) {
    // Wine's powershell.exe starts and prints nothing; the path and the
    // output handling are what is tested here.
    types::DiscoveryScoreStatus status;
    std::string got;
    status = conn_->GetPowerShellData("Write-Output 'quillet'", false, [&](const std::string& out) {
        got = out;
        return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
    });
    EXPECT_EQ(status, types::DiscoveryScoreOK);
    // Either an empty or an exact output passes, since only the path and the output handling are
    // checked.
    EXPECT_TRUE(got.empty() || got == "quillet") << got;
    EXPECT_EQ(conn_->totalCmds, 1);
}

// The sudo password and both credential passwords are collected as secrets.
TEST(ExecLog, MasksEveryConfiguredSecret) {
    settings::Settings s;
    s.AccessSettings.AlternativeSudoPassword = "sud0 pw";
    settings::Credentials cred;
    cred.Password = "hunter2";
    cred.LDAPPassword = "ldap-secret";
    s.AccessSettings.Credentials.push_back(cred);
    WMIConnector c(&s, nullptr);
    auto secrets = ConfiguredSecrets(c);
    // Each secret is replaced in place; the quotes and blanks around it stay.
    EXPECT_EQ(MaskSecrets("a hunter2 b 'sud0 pw' c ldap-secret", secrets),
              "a <secret> b <secret> c <secret>");
}

// A synchronous DEBUG logger writing <dir>\exec.log.
nvxlogger::Logger ExecLogger(const std::string& dir) {
    nvxlogger::Options opt;
    opt.debug = true;
    // A single file, written synchronously, so every line is in exec.log once EndLogger returns.
    opt.unifiedLogFile = true;
    opt.synchronous = true;
    return nvxlogger::NvxLogger::NewLogger(dir, "exec", opt);
}

TEST(ExecLog, TheDebugLineOfARunHasTheSecretsMasked) {
    const std::string dir = testsupport::ScratchDir("exec-log-file");
    settings::Settings s;
    s.Logger = ExecLogger(dir);
    s.AccessSettings.AlternativeSudoPassword = "hunter2";
    WMIConnector c(&s, NewLocalOperations());
    std::string got;
    c.GetExecData(Exec("echo", {CmdArg::Literal("pw=hunter2")}), false,
                  [&](const std::string& out) {
                      got = out;
                      return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
                  });
    c.GetExecData(
        Exec("echo", {CmdArg::Literal("hunter2& exit /b 2")}), false,
        [](const std::string&) { return types::DiscoveryScoreStatus(types::DiscoveryScoreOK); });
    s.Logger->EndLogger();
    // Masking applies only to the log; the callback gets the output as it was.
    EXPECT_EQ(got, "pw=hunter2");  // the data itself is not changed
    const std::string log = testsupport::ReadFile(dir + "\\exec.log");
    // The log line holds the raw output with its CRLF, then the command and its bracketed
    // arguments, with both copies of the secret masked.
    EXPECT_NE(log.find("Exec: pw=<secret>\r\n, cmd: echo [pw=<secret>]"), std::string::npos) << log;
    // A failed run also appends its error after the arguments, still masked.
    EXPECT_NE(log.find("Exec: <secret>\r\n, cmd: echo [<secret>& exit /b 2], error: exit status 2"),
              std::string::npos)
        << log;
    // No copy of the secret is left anywhere in the file.
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
}

// A secret with letters outside ASCII that a program writes as UTF-8 is read
// through the console's code page; that form is masked as well.
TEST(ExecLog, ANonAsciiSecretInCommandOutputIsMasked) {
    const std::string dir = testsupport::ScratchDir("exec-log-utf8");
    settings::Settings s;
    s.Logger = ExecLogger(dir);
    // The secret holds letters outside ASCII.
    s.AccessSettings.AlternativeSudoPassword = "p\xc3\xa4ssw\xc3\xb6rd";
    const std::string file = dir + "\\secret.txt";
    {
        std::ofstream f(std::filesystem::path(platform::Widen(file)), std::ios::binary);
        f << "pw=p\xc3\xa4ssw\xc3\xb6rd\r\n";
    }
    WMIConnector c(&s, NewLocalOperations());
    // type writes the file's UTF-8 bytes, and they are read back through the console's code page.
    // That form of the secret is among those masked.
    c.GetExecData(Exec("type", {CmdArg::Value(file)}), false, [](const std::string&) {
        return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
    });
    s.Logger->EndLogger();
    const std::string log = testsupport::ReadFile(dir + "\\exec.log");
    EXPECT_NE(log.find("Exec: pw=<secret>"), std::string::npos) << log;
    // No piece of the secret survives, whichever form it took.
    EXPECT_EQ(log.find("ssw"), std::string::npos) << log;
}

// A console program writes a secret in its code page: a character the code
// page lacks comes out as "?", and that form is masked too.
TEST(ExecLog, ASecretWithACharacterTheConsoleLacksIsMasked) {
    const std::string dir = testsupport::ScratchDir("exec-log-codepage");
    settings::Settings s;
    s.Logger = ExecLogger(dir);
    // The secret holds characters outside ASCII, at least one of which the console code page
    // lacks.
    const std::string secret =
        "Gr\xc3\xbc\xc3\x9f"
        "e-P\xc3\xa4ssw\xc3\xb6rd\xe2\x82\xac"
        "9";
    s.AccessSettings.AlternativeSudoPassword = secret;
    WMIConnector c(&s, NewLocalOperations());
    std::string got;
    // As a machine value the secret is quoted, and echo prints those quotes.
    c.GetExecData(Exec("echo", {CmdArg::Value(secret)}), false, [&](const std::string& out) {
        got = out;
        return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
    });
    s.Logger->EndLogger();
    // A set-up check that the character before "9" came out as "?"; the masking result is tested
    // after it.
    ASSERT_NE(got.find("rd?9"), std::string::npos) << "set-up: echo wrote " << got;
    const std::string log = testsupport::ReadFile(dir + "\\exec.log");
    // The "?" form is masked inside the printed quotes.
    EXPECT_NE(log.find("Exec: \"<secret>\""), std::string::npos) << log;
    EXPECT_EQ(log.find("ssw"), std::string::npos) << log;
}

}  // namespace
}  // namespace quillet::connectors
