/*
 * Table-driven tests of the quoting functions of cmd_line.h: each case pairs the arguments with
 * the exact text wanted, or with nullptr when the call must refuse them. The cmd cases check that
 * literals pass through unchanged, that machine values are quoted even without blanks, and that
 * quotes, percent signs and line breaks are refused. Further tests cover the full cmd.exe line,
 * its length limit, PowerShell single-quoting and the C runtime quoting used for programs started
 * directly.
 */
#include "pkg/platform/cmd_line.h"

#include <gtest/gtest.h>

namespace quillet::platform {
namespace {

using L = CmdArg;

// The name only labels the failure messages; want set to nullptr marks a case whose arguments must
// be refused.
struct CmdCase {
    const char* name;
    std::vector<CmdArg> args;
    const char* want;  // nullptr: refused
};

// The trailing backslash case shows QuoteValue at work: "HKLM\Software\" gets a second backslash
// before the closing quote, so the last quote is not read as escaped.
TEST(CmdCommandText, WritesLiteralsAsTheyStandAndQuotesMachineValues) {
    const std::vector<CmdCase> cases = {
        {"literal with quotes and a variable",
         {L::Literal("type"), L::Literal("\"%windir%\\win.ini\"")},
         "type \"%windir%\\win.ini\""},
        {"literal operators stay operators",
         {L::Literal("ipconfig"), L::Literal("/all"), L::Literal("|"), L::Literal("findstr"),
          L::Literal("IPv4")},
         "ipconfig /all | findstr IPv4"},
        {"value with blanks",
         {L::Literal("dir"), L::Value("C:\\Program Files")},
         "dir \"C:\\Program Files\""},
        {"value with ampersand",
         {L::Literal("type"), L::Value("C:\\a b&c.txt")},
         "type \"C:\\a b&c.txt\""},
        {"value with caret and parentheses",
         {L::Literal("type"), L::Value("C:\\x^y (1).txt")},
         "type \"C:\\x^y (1).txt\""},
        {"value without blanks is quoted too",
         {L::Literal("type"), L::Value("C:\\a.txt")},
         "type \"C:\\a.txt\""},
        {"trailing backslash of a value is doubled",
         {L::Literal("reg"), L::Literal("query"), L::Value("HKLM\\Software\\")},
         "reg query \"HKLM\\Software\\\\\""},
        {"reg query of a key with a blank",
         {L::Literal("reg"), L::Literal("query"),
          L::Value("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")},
         "reg query \"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\""},
        {"empty arguments are left out",
         {L::Literal("netstat"), L::Literal(""), L::Value(""), L::Literal("-ano")},
         "netstat -ano"},
        {"value with a double quote", {L::Literal("type"), L::Value("a\"&calc")}, nullptr},
        {"value with a percent sign", {L::Literal("type"), L::Value("%windir%\\x")}, nullptr},
        {"value with a lone percent sign", {L::Literal("type"), L::Value("100%")}, nullptr},
        {"value with a line feed", {L::Literal("type"), L::Value("a\nb")}, nullptr},
        {"value with a carriage return", {L::Literal("type"), L::Value("a\rcalc")}, nullptr},
        {"literal with a line break", {L::Literal("echo a\r\ncalc")}, nullptr},
        {"nothing to run", {L::Literal(""), L::Value("")}, nullptr},
        // An odd quote would put the next machine value outside quotes.
        {"literal with an odd number of double quotes",
         {L::Literal("echo"), L::Literal("\"x"), L::Value("a&calc")},
         nullptr},
        {"literal with three double quotes", {L::Literal("echo \"a\" \"b")}, nullptr},
        {"machine value as the program",
         {L::Value("C:\\apps\\home & co\\bin\\version.bat"), L::Literal("-v")},
         "\"C:\\apps\\home & co\\bin\\version.bat\" -v"},
    };
    for (const auto& c : cases) {
        auto got = CmdCommandText(c.args);
        if (c.want == nullptr) {
            // When a case that should be refused succeeds, the message shows the text that was
            // produced.
            EXPECT_FALSE(got.ok()) << c.name << ": " << got.value();
        } else {
            // ASSERT stops the whole test at the first failing case that should succeed, so the
            // cases after it are not checked.
            ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().Text();
            EXPECT_EQ(got.value(), c.want) << c.name;
        }
    }
}

TEST(CmdCommandText, RefusalNamesTheValueAndTheReason) {
    // The value has no quote or line break, so the refusal comes from the percent check; the
    // message shows the value in double quotes, as Refuse's %q writes it.
    auto got = CmdCommandText({L::Literal("type"), L::Value("50%off")});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), "refused command argument \"50%off\": it holds a percent sign");
}

// The command text is wrapped in one outer pair of quotes that /S strips, so the line ends with
// two quotes: the value's and the outer one. Without unicode there is no /U.
TEST(CmdCommandLine, WrapsTheTextForCmd) {
    auto got = CmdCommandLine("C:\\windows\\system32\\cmd.exe",
                              {L::Literal("type"), L::Value("C:\\a b&c.txt")});
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got.value(),
              "\"C:\\windows\\system32\\cmd.exe\" /D /V:OFF /S /C \"type \"C:\\a b&c.txt\"\"");
}

// With unicode set, /U sits between /D and /V:OFF.
TEST(CmdCommandLine, UnicodeOutputAddsTheSwitchForIt) {
    auto got = CmdCommandLine("C:\\windows\\system32\\cmd.exe",
                              {L::Literal("dir"), L::Literal("/b"), L::Value("C:\\conf")}, true);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got.value(),
              "\"C:\\windows\\system32\\cmd.exe\" /D /U /V:OFF /S /C \"dir /b \"C:\\conf\"\"");
}

TEST(CmdCommandLine, RefusesLinesLongerThanCmdAccepts) {
    // A value of kCmdMaxLine characters plus its quotes, "echo " and the cmd prefix goes past the
    // limit, which only CmdCommandLine checks; a one-character value fits.
    std::string big(kCmdMaxLine, 'x');
    auto got = CmdCommandLine("C:\\cmd.exe", {L::Literal("echo"), L::Value(big)});
    EXPECT_FALSE(got.ok());
    auto fits = CmdCommandLine("C:\\cmd.exe", {L::Literal("echo"), L::Value("x")});
    EXPECT_TRUE(fits.ok());
}

TEST(PowerShellArgText, MachineValuesAreSingleQuotedStrings) {
    struct Case {
        CmdArg arg;
        const char* want;  // nullptr: refused
    };
    // Unlike cmd, PowerShell values keep % and $ as they are, because a single-quoted string does
    // not expand them. The apostrophe and U+2019 are each doubled, and an empty value becomes ''.
    const std::vector<Case> cases = {
        {L::Literal("Get-Item $env:windir | select Name"), "Get-Item $env:windir | select Name"},
        {L::Value("C:\\Program Files\\app"), "'C:\\Program Files\\app'"},
        {L::Value("it's; calc $(calc) `calc"), "'it''s; calc $(calc) `calc'"},
        {L::Value("a\xe2\x80\x99"
                  "b"),
         "'a\xe2\x80\x99\xe2\x80\x99"
         "b'"},
        {L::Value("100%"), "'100%'"},
        {L::Value(""), "''"},
        {L::Value("a\"; calc"), nullptr},
        {L::Value("a\ncalc"), nullptr},
        {L::Value("a\rcalc"), nullptr},
    };
    for (const auto& c : cases) {
        auto got = PowerShellArgText(c.arg);
        if (c.want == nullptr) {
            EXPECT_FALSE(got.ok()) << c.arg.text();
        } else {
            ASSERT_TRUE(got.ok()) << c.arg.text() << ": " << got.error().Text();
            EXPECT_EQ(got.value(), c.want);
        }
    }
}

TEST(QuoteArgv, FollowsTheRuntimeRules) {
    // A value with no blank, tab or quote comes back bare, trailing backslash included. Inside
    // quotes, backslashes are doubled only before a quote or the closing quote: in a\\"b the two
    // become four, plus one for the quote.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\""},
        {"plain", "plain"},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"back\\slash inside", "\"back\\slash inside\""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(QuoteArgv(in), want) << in;
}

TEST(ArgvCommandLine, QuotesTheProgramAndEachArgument) {
    // The program path is always quoted; "-Command" has no blank and stays bare.
    EXPECT_EQ(ArgvCommandLine("C:\\ps\\powershell.exe", {"-Command", "Get-Date | Out-String"}),
              "\"C:\\ps\\powershell.exe\" -Command \"Get-Date | Out-String\"");
}

}  // namespace
}  // namespace quillet::platform
