/*
 * Runs real cmd.exe children through RunProcess and checks the command lines CmdCommandLine
 * builds, the ordered capture of both streams, exit codes, start failures, the time limit, the
 * output bound and the three text kinds. Most tests go through RunCmd, which finds cmd.exe, builds
 * the line and runs it. CodePageForm and DecodeCodePage are checked as plain conversions, with no
 * child. Files are written under testsupport::ScratchDir and opened by wide path.
 */
#include "pkg/platform/process_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "pkg/platform/cmd_line.h"
#include "pkg/platform/utf16.h"
#include "test/support/testsupport.h"

namespace quillet::platform {
namespace {

using namespace std::chrono_literals;

// Errors from finding cmd.exe or building the line come back before any child starts. The Unicode
// flag follows opt.text, so the command line and the decoding RunProcess applies agree.
result::Result<ProcessOutput> RunCmd(const std::vector<CmdArg>& args,
                                     const ProcessOptions& opt = {}) {
    auto cmd = CmdExePath();
    if (!cmd.ok()) return cmd.error();
    auto line = CmdCommandLine(cmd.value(), args, opt.text == OutputText::Unicode);
    if (!line.ok()) return line.error();
    return RunProcess(cmd.value(), line.value(), opt);
}

// n is the length without the terminating NUL, so the view holds just the path, in UTF-8 for
// comparing with cmd's expansion of %windir%.
std::string WindowsDirectory() {
    wchar_t buf[MAX_PATH + 1];
    UINT n = ::GetWindowsDirectoryW(buf, MAX_PATH + 1);
    return Narrow(std::wstring_view(buf, n));
}

TEST(SystemPaths, AreAbsoluteInTheSystemDirectory) {
    auto dir = SystemDirectory();
    ASSERT_TRUE(dir.ok()) << dir.error().Text();
    EXPECT_EQ(dir.value().substr(1, 2), ":\\");
    EXPECT_EQ(CmdExePath().value(), dir.value() + "\\cmd.exe");
    EXPECT_EQ(PowerShellExePath().value(),
              dir.value() + "\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST(RunProcess, TypesAFileWhoseNameHoldsABlankAndAnAmpersand) {
    std::string dir = testsupport::ScratchDir("type-file");
    std::string path = dir + "\\a b&c (1).txt";
    {
        std::ofstream f(std::filesystem::path(Widen(path)), std::ios::binary);
        f << "first line\r\nsecond & line\r\n";
    }
    // As a value, the path with its blank, ampersand and parentheses reaches type as one file
    // name.
    auto got = RunCmd({CmdArg::Literal("type"), CmdArg::Value(path)});
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->exitCode, 0u) << got->output;
    EXPECT_EQ(got->output, "first line\r\nsecond & line\r\n");
}

TEST(RunProcess, LiteralsAreExpandedByCmdAndValuesAreNot) {
    // A literal goes to cmd as written, so cmd expands %windir% itself; a value arrives quoted,
    // which is why echo prints the quotes too.
    auto lit = RunCmd({CmdArg::Literal("echo"), CmdArg::Literal("%windir%")});
    ASSERT_TRUE(lit.ok()) << lit.error().Text();
    EXPECT_EQ(lit->output, WindowsDirectory() + "\r\n");

    // The operator inside the machine value stays text: one line, no second command.
    auto val = RunCmd({CmdArg::Literal("echo"), CmdArg::Value("x & echo INJECTED")});
    ASSERT_TRUE(val.ok()) << val.error().Text();
    EXPECT_EQ(val->output, "\"x & echo INJECTED\"\r\n");
}

TEST(RunProcess, ACommandTextThatStartsWithAQuoteKeepsItsQuotes) {
    // The literal starts with a quote and the value ends with one, and both must survive for the
    // nested cmd to run and echo the quoted value.
    auto got = RunCmd({CmdArg::Literal("\"%windir%\\system32\\cmd.exe\""), CmdArg::Literal("/c"),
                       CmdArg::Literal("echo"), CmdArg::Value("a b")});
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->output, "\"a b\"\r\n");
    EXPECT_EQ(got->exitCode, 0u);
}

TEST(RunProcess, CapturesBothStreamsInOrderAndTheExitCode) {
    // The second echo writes to standard error yet lands between the others, because both streams
    // share one capture; exit /b 3 sets the code, and the blank after two is the one before 1>&2.
    auto got = RunCmd({CmdArg::Literal("echo one& echo two 1>&2& echo three& exit /b 3")});
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->output, "one\r\ntwo \r\nthree\r\n");
    EXPECT_EQ(got->exitCode, 3u);
}

TEST(RunProcess, ChildrenDoNotSearchTheWorkingDirectory) {
    auto got = RunCmd({CmdArg::Literal("echo %NoDefaultCurrentDirectoryInExePath%")});
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->output, "1\r\n");
}

TEST(RunProcess, AnUnknownCommandEndsWithAnErrorCode) {
    // cmd itself starts and reports the unknown name, so the run is ok with a non-zero code and
    // cmd's message as output.
    auto got = RunCmd({CmdArg::Literal("quillet-no-such-command-xyz")});
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_NE(got->exitCode, 0u);
    EXPECT_FALSE(got->output.empty());
}

TEST(RunProcess, AProgramThatDoesNotExistIsAnError) {
    // No child starts here, so the result is an error naming the path.
    auto got = RunProcess("C:\\quillet\\no-such-program.exe", "no-such-program.exe");
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().Text().find("starting C:\\quillet\\no-such-program.exe"),
              std::string::npos)
        << got.error().Text();
}

TEST(RunProcess, TheTimeLimitStopsTheChild) {
    // Long enough for cmd.exe to start and echo on a loaded machine.
    ProcessOptions opt;
    opt.timeLimit = 4000ms;
    auto start = std::chrono::steady_clock::now();
    // Counting from 0 to 1 in steps of 0 never ends; only the time limit stops it, and the failed
    // result still carries the first echo.
    auto got = RunCmd({CmdArg::Literal("echo started& for /L %i in (0,0,1) do @rem")}, opt);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().Text().find("did not end within 4000 ms"), std::string::npos)
        << got.error().Text();
    EXPECT_EQ(got->output, "started\r\n");
    EXPECT_LT(took, 18s);
}

TEST(RunProcess, LeftoverChildrenDoNotHoldTheRunOpen) {
    auto start = std::chrono::steady_clock::now();
    // start /b leaves a second cmd looping forever after the first echoes done and ends; the run
    // must still return ok with only done.
    auto got =
        RunCmd({CmdArg::Literal("start /b cmd /c \"for /L %i in (0,0,1) do @rem\"& echo done")});
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->output, "done\r\n");
    EXPECT_LT(took, 20s);
}

TEST(RunProcess, TheOutputBoundStopsTheChild) {
    ProcessOptions opt;
    opt.maxOutputBytes = 1000;
    auto got = RunCmd({CmdArg::Literal("for /L %i in (0,0,1) do @echo 0123456789")}, opt);
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().Text().find("more than 1000 bytes"), std::string::npos);
    EXPECT_LE(got->output.size(), 1000u);
}

TEST(RunProcess, OutputInTheOemCodePageIsDecoded) {
    // type writes the file's bytes as they are: a stand-in for a program
    // that prints text in the system's OEM code page.
    const std::wstring text = L"Gr\u00fc\u00dfe \u00e9t\u00e9";
    // The first call sizes the buffer, the second fills it; type returns these bytes unchanged and
    // decoding must give the text back.
    int n = ::WideCharToMultiByte(CP_OEMCP, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                  0, nullptr, nullptr);
    std::string oem(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_OEMCP, 0, text.c_str(), static_cast<int>(text.size()), oem.data(), n,
                          nullptr, nullptr);
    std::string path = testsupport::ScratchDir("oem-text") + "\\oem.txt";
    {
        std::ofstream f(std::filesystem::path(Widen(path)), std::ios::binary);
        f << oem;
    }
    auto got = RunCmd({CmdArg::Literal("type"), CmdArg::Value(path)});
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->output, Narrow(text));
}

// Being void, it can use ASSERT_TRUE; a failure here returns from the helper only, and the calling
// test goes on.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(std::filesystem::path(Widen(path)), std::ios::binary);
    f << bytes;
    f.close();
    ASSERT_TRUE(f) << "writing " << path;
}

// What type prints is taken as the file's bytes, whatever the console's code
// page: UTF-8 as it is (its mark dropped), other bytes from the ANSI code
// page. (Wine's type reads a file as 8-bit text and stops at its first NUL, so
// a UTF-16 file cannot come through it; its decoding is tested on its own.)
TEST(RunProcess, TheBytesOfAFileAreReadAsTheFileIsWritten) {
    const std::string dir = testsupport::ScratchDir("file-bytes");
    const std::wstring cafe = L"caf\u00e9";
    int n = ::WideCharToMultiByte(CP_ACP, 0, cafe.c_str(), static_cast<int>(cafe.size()), nullptr,
                                  0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, cafe.c_str(), static_cast<int>(cafe.size()), ansi.data(), n,
                          nullptr, nullptr);
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    // The UTF-8 case passes through, the mark case loses only its three-byte mark, and the ANSI
    // bytes become UTF-8.
    const Case cases[] = {
        {"utf8.txt", "# \xd0\x9a\xd0\xbe\xd0\xbc \xe6\x97\xa5\xe6\x9c\xac \xe2\x98\x83",
         "# \xd0\x9a\xd0\xbe\xd0\xbc \xe6\x97\xa5\xe6\x9c\xac \xe2\x98\x83"},
        {"bom.config", "\xef\xbb\xbf<site name=\"Caf\xc3\xa9 Site\"/>",
         "<site name=\"Caf\xc3\xa9 Site\"/>"},
        {"ansi.txt", ansi, "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "\\" + c.name;
        WriteBytes(path, c.bytes);
        ProcessOptions opt;
        opt.text = OutputText::FileBytes;
        auto got = RunCmd({CmdArg::Literal("type"), CmdArg::Value(path)}, opt);
        ASSERT_TRUE(got.ok()) << got.error().Text();
        EXPECT_EQ(got->output, c.want) << c.name;
    }
}

// Under /U cmd lists names in UTF-16: a name outside the console's code page
// survives.
TEST(RunProcess, AListingOfNamesKeepsEveryCharacter) {
    const std::string dir = testsupport::ScratchDir("unicode-names");
    const std::string name = "\xd0\xb8\xd0\xbc\xd1\x8f-\xe6\x97\xa5\xe2\x82\xac.conf";
    WriteBytes(dir + "\\" + name, "x");
    ProcessOptions opt;
    // Unicode both shapes the command line through RunCmd and makes the capture decode UTF-16, so
    // the name comes back as written.
    opt.text = OutputText::Unicode;
    auto got = RunCmd({CmdArg::Literal("dir"), CmdArg::Literal("/b"), CmdArg::Value(dir)}, opt);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->output, name + "\r\n");
}

TEST(CodePageForm, CharactersTheCodePageLacksBecomeWhatItMakesOfThem) {
    // Code page 437 holds every letter here except the character before the 9, which becomes ?.
    EXPECT_EQ(CodePageForm("Gr\xc3\xbc\xc3\x9f"
                           "e-P\xc3\xa4ssw\xc3\xb6rd\xe2\x82\xac"
                           "9",
                           437),
              "Gr\xc3\xbc\xc3\x9f"
              "e-P\xc3\xa4ssw\xc3\xb6rd?9");
    EXPECT_EQ(CodePageForm("plain", 437), "plain");
    EXPECT_EQ(CodePageForm("", 437), "");
}

// Written in one code page and read in another, the bytes become the other
// code page's characters: é is E9 in 1252, Ú in 850; 82 in 850, a low
// quotation mark in 1252.
TEST(CodePageForm, WrittenInOneCodePageReadInAnother) {
    EXPECT_EQ(CodePageForm("caf\xc3\xa9", 1252, 850), "caf\xc3\x9a");
    EXPECT_EQ(CodePageForm("caf\xc3\xa9", 850, 1252), "caf\xe2\x80\x9a");
    // The same code page both ways gives the text back, and ASCII is unchanged.
    EXPECT_EQ(CodePageForm("caf\xc3\xa9", 850, 850), "caf\xc3\xa9");
    EXPECT_EQ(CodePageForm("plain", 1252, 437), "plain");
}

TEST(DecodeCodePage, TurnsConsoleBytesIntoUtf8) {
    EXPECT_EQ(DecodeCodePage("Gr\x81\xe1"
                             "e",
                             850),
              "Grüße");
    EXPECT_EQ(DecodeCodePage("caf\xe9", 1252), "café");
    EXPECT_EQ(DecodeCodePage("caf\xc3\xa9", CP_UTF8), "café");
    EXPECT_EQ(DecodeCodePage("", 850), "");
}

}  // namespace
}  // namespace quillet::platform
