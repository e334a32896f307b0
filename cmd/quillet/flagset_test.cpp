/*
 * Tests the command-line option parser FlagSet and the integer reader ParseIntText. Each FlagSet
 * case builds a fresh set, binds the four options of a fresh Vars through Register, and only then
 * calls Parse. It then checks the bound variables, the Outcome, the leftover Args, IsSet, and the
 * Diagnostic text, which on an error or a help request ends with Usage.
 */
#include "cmd/quillet/flagset.h"

#include <gtest/gtest.h>

#include "cmd/quillet/options.h"

namespace quillet::cmd {
namespace {

// The variables the options write to, rebuilt for every case so that no value set by one parse
// reaches the next.
struct Vars {
    bool verbose = false;
    bool x = false;
    std::string name;
    int64_t count = 0;
};

// Registering already stores each default in its variable: the test below sees "dflt" and 3 before
// any Parse.
void Register(FlagSet& f, Vars& v) {
    f.BoolVar(&v.verbose, "verbose", false, "talk more");
    f.BoolVar(&v.x, "x", false, "one letter");
    f.StringVar(&v.name, "name", "dflt", "the name");
    f.IntVar(&v.count, "count", 3, "how many");
}

// Traced: "--name" takes the next argument "a b", "0x10" reads as 16, and "rest" ends the options,
// so "-x" stays in Args and is neither applied nor counted by IsSet.
TEST(FlagSet, DefaultsAndValueForms) {
    FlagSet f("prog");
    Vars v;
    Register(f, v);
    EXPECT_EQ(v.name, "dflt");
    EXPECT_EQ(v.count, 3);
    ASSERT_EQ(f.Parse({"-verbose", "--name", "a b", "-count=0x10", "rest", "-x"}),
              FlagSet::Outcome::Ok);
    EXPECT_TRUE(v.verbose);
    EXPECT_EQ(v.name, "a b");
    EXPECT_EQ(v.count, 16);
    // Parsing stops at the first argument that is not an option.
    EXPECT_FALSE(v.x);
    EXPECT_EQ(f.Args(), (std::vector<std::string>{"rest", "-x"}));
    EXPECT_TRUE(f.IsSet("verbose"));
    EXPECT_FALSE(f.IsSet("x"));
}

// Each case lists the arguments, the expected verbose value and the expected leftover Args. "--"
// is consumed and ends the options, while a lone "-" counts as the first non-option and is kept.
TEST(FlagSet, BooleanSwitches) {
    struct Case {
        std::vector<std::string> args;
        bool want;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {{"-verbose=false"}, false, {}},
        {{"--verbose=0"}, false, {}},
        {{"-verbose=T"}, true, {}},
        // A Boolean never takes the next argument as its value.
        {{"-verbose", "false"}, true, {"false"}},
        {{"--", "-verbose"}, false, {"-verbose"}},
        {{"-", "-verbose"}, false, {"-", "-verbose"}},
    };
    for (const Case& c : cases) {
        FlagSet f("prog");
        Vars v;
        Register(f, v);
        // args[0] labels a failing case; every case has at least one argument.
        ASSERT_EQ(f.Parse(c.args), FlagSet::Outcome::Ok) << c.args[0];
        EXPECT_EQ(v.verbose, c.want) << c.args[0];
        EXPECT_EQ(f.Args(), c.rest) << c.args[0];
    }
}

// Every bad argument yields Outcome::Error and a Diagnostic that is the complaint, a line end,
// then the whole usage text.
TEST(FlagSet, ComplaintsComeWithTheUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    };
    // "08" fails because a leading 0 selects octal. Values past the 32-bit int limits are refused
    // even though count is an int64_t.
    const Case cases[] = {
        {{"-nosuch"}, "flag provided but not defined: -nosuch"},
        {{"--nosuch=1"}, "flag provided but not defined: -nosuch"},
        {{"-verbose=yes"}, "invalid boolean value \"yes\" for -verbose: parse error"},
        {{"-count", "abc"}, "invalid value \"abc\" for flag -count: parse error"},
        {{"-count=99999999999999999999"},
         "invalid value \"99999999999999999999\" for flag -count: value out of range"},
        {{"-count=08"}, "invalid value \"08\" for flag -count: parse error"},
        // Integer options hold an int: beyond it is out of range, not cut.
        {{"-count=4294967297"}, "invalid value \"4294967297\" for flag -count: value out of range"},
        {{"-count=-2147483649"},
         "invalid value \"-2147483649\" for flag -count: value out of range"},
        {{"-count=0o"}, "invalid value \"0o\" for flag -count: parse error"},
        {{"-name"}, "flag needs an argument: -name"},
        {{"---x"}, "bad flag syntax: ---x"},
        {{"-=x"}, "bad flag syntax: -=x"},
    };
    for (const Case& c : cases) {
        FlagSet f("prog");
        Vars v;
        Register(f, v);
        EXPECT_EQ(f.Parse(c.args), FlagSet::Outcome::Error) << c.args[0];
        EXPECT_EQ(f.Diagnostic(), c.complaint + "\n" + f.Usage()) << c.args[0];
    }
}

// The exact int bounds are accepted. substr(7) drops the seven characters of "-count=" so the
// printed value can be compared with the argument text.
TEST(FlagSet, IntegerOptionsTakeTheWholeIntRange) {
    for (const char* arg : {"-count=2147483647", "-count=-2147483648"}) {
        FlagSet f("prog");
        Vars v;
        Register(f, v);
        ASSERT_EQ(f.Parse({arg}), FlagSet::Outcome::Ok) << arg;
        EXPECT_EQ(std::to_string(v.count), std::string(arg).substr(7));
    }
}

// "h" and "help", with one or two dashes, give Outcome::Help with the usage alone, but only while
// no option named "h" is registered; a registered one is simply set.
TEST(FlagSet, HelpUnlessDefined) {
    for (const char* arg : {"-h", "-help", "--help", "--h"}) {
        FlagSet f("prog");
        Vars v;
        Register(f, v);
        EXPECT_EQ(f.Parse({arg}), FlagSet::Outcome::Help) << arg;
        EXPECT_EQ(f.Diagnostic(), f.Usage());
    }
    FlagSet f("prog");
    bool h = false;
    f.BoolVar(&h, "h", false, "own h");
    EXPECT_EQ(f.Parse({"-h"}), FlagSet::Outcome::Ok);
    EXPECT_TRUE(h);
}

// The program name is printed as given, path included. Entries are sorted by name. Non-Boolean
// entries name their kind and put the help on the next line after four spaces and a tab. A
// one-letter Boolean keeps its help on the same line after a tab. A false Boolean shows no
// default, and a string default is quoted.
TEST(FlagSet, UsageIsAlphabeticalWithKindsAndDefaults) {
    FlagSet f("C:\\x\\prog.exe");
    Vars v;
    Register(f, v);
    EXPECT_EQ(f.Usage(),
              "Usage of C:\\x\\prog.exe:\n"
              "  -count int\n    \thow many (default 3)\n"
              "  -name string\n    \tthe name (default \"dflt\")\n"
              "  -verbose\n    \ttalk more\n"
              "  -x\tone letter\n");
}

// ParseIntText returns "" on success or the error text, and reads the whole int64 range. It
// accepts the prefixes 0x, 0o and 0b in either case, treats a leading 0 as octal (so "00" is 0),
// and allows one underscore between digits. Overflow is reported only when every character is
// valid, so a trailing "x" or "_" turns it into a parse error.
TEST(FlagSet, IntegerTexts) {
    struct Case {
        std::string text;
        int64_t want;
        const char* err;
    };
    const Case cases[] = {
        {"0", 0, ""},
        {"-12", -12, ""},
        {"+7", 7, ""},
        {"0o17", 15, ""},
        {"017", 15, ""},
        {"0b101", 5, ""},
        {"1_000", 1000, ""},
        {"0x_1F", 31, ""},
        {"1__0", 0, "parse error"},
        {"_1", 0, "parse error"},
        {"9223372036854775807", INT64_MAX, ""},
        {"-9223372036854775808", INT64_MIN, ""},
        {"9223372036854775808", 0, "value out of range"},
        {"", 0, "parse error"},
        {"-", 0, "parse error"},
        {"0x", 0, "parse error"},
        {"0o", 0, "parse error"},
        {"0b", 0, "parse error"},
        {"-0O", 0, "parse error"},
        {"00", 0, ""},
        {"1.5", 0, "parse error"},
        {" 1", 0, "parse error"},
        {"1 ", 0, "parse error"},
        // The digits of each base, letters of either case, and no other.
        {"0XaB", 171, ""},
        {"-0x8000000000000000", INT64_MIN, ""},
        {"0x7FFFFFFFFFFFFFFF", INT64_MAX, ""},
        {"0B11", 3, ""},
        {"0_7", 7, ""},
        {"-017", -15, ""},
        {"08", 0, "parse error"},
        {"0b102", 0, "parse error"},
        {"0xfg", 0, "parse error"},
        {"0z1", 0, "parse error"},
        {"12a", 0, "parse error"},
        {"1\xc2\xb9", 0, "parse error"},
        // Signs: one, and only before any prefix.
        {"++1", 0, "parse error"},
        {"+-1", 0, "parse error"},
        {"0x-1", 0, "parse error"},
        {"+", 0, "parse error"},
        // Underscores only between digits.
        {"1_", 0, "parse error"},
        {"0_", 0, "parse error"},
        {"0x_", 0, "parse error"},
        {"+_1", 0, "parse error"},
        {"1_0_0", 100, ""},
        // Out of range only where every digit is one of the base.
        {"-9223372036854775809", 0, "value out of range"},
        {"0x8000000000000000", 0, "value out of range"},
        {"18446744073709551616", 0, "value out of range"},
        {"99999999999999999999999", 0, "value out of range"},
        {"-0b1" + std::string(64, '0'), 0, "value out of range"},
        {"99999999999999999999999x", 0, "parse error"},
        {"99999999999999999999999_", 0, "parse error"},
    };
    for (const Case& c : cases) {
        int64_t got = 0;
        EXPECT_EQ(ParseIntText(c.text, got), c.err) << c.text;
        // Only a successful read is expected to have stored a value.
        if (*c.err == 0) {
            EXPECT_EQ(got, c.want) << c.text;
        }
    }
}

// Each usage entry begins with a line end, two spaces and a dash, so counting that pattern counts
// the registered options. The help texts are compared byte for byte, including the trailing blank
// before the line end of use-provider-token.
TEST(Options, EveryOptionIsRegisteredWithItsHelpText) {
    CommandLine cl("quillet.exe");
    std::string usage = cl.Flags().Usage();
    size_t entries = 0;
    for (size_t at = usage.find("\n  -"); at != std::string::npos; at = usage.find("\n  -", at + 1))
        ++entries;
    EXPECT_EQ(entries, 61u);
    EXPECT_NE(usage.find("  -wmi-timeout string\n    \tWMI command timeout, units allowed are "
                         "\"ns\", \"us\" (or \"\xC2\xB5s\"), \"ms\", \"s\", \"m\", \"h\" "
                         "(as 90s, 2m or 1h30m); 0 or less: no limit; a value that is not a "
                         "duration keeps 120s (default \"120s\")\n"),
              std::string::npos);
    EXPECT_NE(usage.find("  -device-name-format int\n    \t1 - hostname, 2 - hostname + domain, "
                         "3 - hostname and hostname+domain as alias, 4 - hostname+doman and "
                         "hostname as alias (default 1)\n"),
              std::string::npos);
    EXPECT_NE(usage.find("  -use-provider-token\n    \tuse generated token to get instance info "
                         "\n"),
              std::string::npos);
    EXPECT_NE(usage.find("  -O string\n    \ttask JSON field (internal)\n"), std::string::npos);
    // Alphabetical: upper-case internal options first, then the rest.
    EXPECT_LT(usage.find("  -Of "), usage.find("  -Oz "));
    EXPECT_LT(usage.find("  -Oz "), usage.find("  -capture-host-files"));
    EXPECT_LT(usage.find("  -skip-tpm-info"), usage.find("  -software-initial-group"));
}

}  // namespace
}  // namespace quillet::cmd
