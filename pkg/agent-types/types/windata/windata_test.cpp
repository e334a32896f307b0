/*
 * Checks the descriptors' text forms and the result caches: the WMI query text with its exact
 * blanks, the cmd line a WinExec builds from literal and machine-read arguments, the %v and %+v
 * texts of requests, the JSON of a registry tree, and the cache lookups. Each test builds its own
 * values, so none depends on another or on shared state.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/types/windata/caches.h"
#include "pkg/agent-types/types/windata/request.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::windata {
namespace {

TEST(WMIQueryTest, GenerateQueryKeepsItsBlanks) {
    WMIQuery q;
    q.Table = "Win32_BIOS";
    // With no condition the where part is empty, yet the format still puts a blank before it, so
    // the text ends in a blank.
    EXPECT_EQ(q.GenerateQuery(), "select * from Win32_BIOS ");
    q.Condition = "Name = 'x'";
    // The where part brings its own blanks on both sides, so two blanks stand before where and one
    // ends the text.
    EXPECT_EQ(q.GenerateQuery(), "select * from Win32_BIOS  where Name = 'x' ");
    q.WQLQuery = "SELECT Name FROM Win32_Service";
    // A complete WQL text wins over Table and Condition, which stay set but are not used.
    EXPECT_EQ(q.GenerateQuery(), "SELECT Name FROM Win32_Service");
}

// Literal arguments only: after the type command each one is quoted, and under any other command
// only the exact text HTML ON is. The Type case shows the command check is case-sensitive.
TEST(WinExecTest, GenerateCommandQuotesOnlyTypeArgumentsAndHtmlOn) {
    struct Case {
        std::string command;
        std::vector<std::string> args;
        std::string want;
    };
    const Case cases[] = {
        {"type", {"C:\\a b.txt", "x"}, "type \"C:\\a b.txt\" \"x\""},
        {"wmic", {"/format", "HTML ON", "a b"}, "wmic /format \"HTML ON\" a b"},
        {"Type", {"a"}, "Type a"},
        {"ver", {}, "ver"},
    };
    for (const auto& c : cases) {
        WinExec e;
        e.Command = c.command;
        for (const auto& a : c.args) e.Args.push_back(platform::CmdArg::Literal(a));
        auto line = e.GenerateCommand();
        ASSERT_TRUE(line.ok()) << line.error().Text();
        EXPECT_EQ(line.value(), c.want) << c.command;
    }
}

// Text read from the machine never acts on the service's cmd: it is always
// quoted, and refused where quotes cannot hold it.
TEST(WinExecTest, GenerateCommandQuotesAndRefusesMachineValues) {
    using platform::CmdArg;
    struct Case {
        const char* name;
        WinExec exec;
        const char* want;  // empty: refused
    };
    auto exec = [](const char* command, std::vector<CmdArg> args,
                   CmdArg::Kind kind = CmdArg::Kind::Literal) {
        WinExec e;
        e.Command = command;
        e.CommandKind = kind;
        e.Args = std::move(args);
        return e;
    };
    // Machine values are quoted even where a literal would not be, so shell operators inside them
    // stay inert, while a literal & is written bare and still joins two commands. The last four
    // cases hold a double quote, a %, a CR LF pair or a % in the program path, and each must fail.
    const Case cases[] = {
        {"operators inside quotes",
         exec("cd", {CmdArg::Literal("/d"), CmdArg::Value("C:\\a&b"), CmdArg::Literal("&"),
                     CmdArg::Literal("type"), CmdArg::Value("x|y.conf")}),
         "cd /d \"C:\\a&b\" & type \"x|y.conf\""},
        {"type quotes a value once", exec("type", {CmdArg::Value("C:\\a b.txt")}),
         "type \"C:\\a b.txt\""},
        {"empty value", exec("type", {CmdArg::Value("")}), "type \"\""},
        {"a program path from the machine",
         exec("C:\\Program Files\\x.exe", {CmdArg::Literal("-v")}, CmdArg::Kind::MachineValue),
         "\"C:\\Program Files\\x.exe\" -v"},
        {"double quote", exec("dir", {CmdArg::Value("a\" & calc & \"")}), ""},
        {"percent", exec("dir", {CmdArg::Value("%PATH%")}), ""},
        {"line break", exec("type", {CmdArg::Value("a\r\ndel x")}), ""},
        {"refused program path", exec("x%y%.exe", {}, CmdArg::Kind::MachineValue), ""},
    };
    for (const auto& c : cases) {
        auto line = c.exec.GenerateCommand();
        // An empty want marks a case that must be refused; any other want is the exact line
        // expected.
        if (*c.want) {
            ASSERT_TRUE(line.ok()) << c.name << ": " << line.error().Text();
            EXPECT_EQ(line.value(), c.want) << c.name;
        } else {
            EXPECT_FALSE(line.ok()) << c.name << ": " << line.value();
        }
    }
}

// %+v prints the referenced record with an & in front, field names, empty strings as nothing and
// empty lists and maps as [] and map[]; a MethodInvocation inside the list has no &.
TEST(DescriptorTest, PlusVShowsTheFieldsOfTheReference) {
    auto q = std::make_shared<WMIQuery>();
    q->Key = "bios";
    q->Table = "Win32_BIOS";
    q->Columns = {"Name", "Version"};
    q->Methods = {{"GetOwner", {}, "Owner"}};
    EXPECT_EQ(gofmt::Sprintf("%+v", RequestText{Request(q)}),
              "&{Key:bios WQLQuery: Table:Win32_BIOS Columns:[Name Version] Expressions:map[] "
              "Maps:map[] Methods:[{MethodName:GetOwner Args:[] Column:Owner}] Namespace: "
              "Condition: AuthenticationLevel: LinkedKey: LinkedIgnore: PersistenceKey:}");

    auto r = std::make_shared<RegistryRequest>();
    r->Command = "HKLM\\SOFTWARE";
    r->Depth = 2;
    EXPECT_EQ(gofmt::Sprintf("%+v", RequestText{Request(r)}),
              "&{Key: Command:HKLM\\SOFTWARE LinkedKey: LinkedIgnore: Depth:2 Properties:[] "
              "IgnoreSubtrees:[]}");
    EXPECT_EQ(KeyOf(Request(r)), "");

    auto e = std::make_shared<WinExec>();
    e->Key = "ver";
    e->Command = "ver";
    // Without the plus only values appear, one blank before each, so the two empty values between
    // the key and the command leave three blanks.
    EXPECT_EQ(gofmt::Sprintf("%v", RequestText{Request(e)}), "&{ver   ver [] false}");
    EXPECT_EQ(KeyOf(Request(e)), "ver");

    // A request holding a null pointer gives an empty key and prints as <nil> instead of failing.
    Request null = std::shared_ptr<WinExec>();
    EXPECT_EQ(KeyOf(null), "");
    EXPECT_EQ(gofmt::Sprintf("%+v", RequestText{null}), "<nil>");
}

TEST(NetRegistryDataTest, JsonLeavesOutEmptyPropertiesAndChildren) {
    // The leaf has no properties and no children, so its JSON holds only Name and Path; the root
    // keeps its property named by the empty string, and backslashes are doubled.
    NetRegistryData leaf{"b", "HKLM\\a\\b", {}, {}};
    NetRegistryData root{"a", "HKLM\\a", {{"", "default"}, {"V", "1"}}, {leaf}};
    EXPECT_EQ(json::Encode(root),
              "{\"Name\":\"a\",\"Path\":\"HKLM\\\\a\",\"Properties\":{\"\":\"default\",\"V\":"
              "\"1\"},\"Children\":[{\"Name\":\"b\",\"Path\":\"HKLM\\\\a\\\\b\"}]}");
}

TEST(CacheTest, GetGivesStoredValueAndErrorOrTheNotFoundError) {
    WMIQueryCache wmi;
    wmi.Set("ok", {{{"Name", "x"}}}, {});
    // Set keeps the rows and the error together, so Get on bad returns both the partial row and
    // the error text.
    wmi.Set("bad", {{{"Name", "partial"}}}, result::Error("[Access denied]"));
    auto ok = wmi.Get("ok");
    ASSERT_NE(ok.value, nullptr);
    EXPECT_EQ(ok.value->at(0).at("Name"), "x");
    EXPECT_FALSE(ok.err);
    auto bad = wmi.Get("bad");
    ASSERT_NE(bad.value, nullptr);  // the value is kept beside its error
    EXPECT_EQ(bad.value->at(0).at("Name"), "partial");
    EXPECT_EQ(bad.err.Text(), "[Access denied]");
    auto none = wmi.Get("none");
    EXPECT_EQ(none.value, nullptr);
    // A missing key gives a null value and an error naming the cache and the key; each cache has
    // its own wording.
    EXPECT_EQ(none.err.Text(), "WMI cache key not found none");

    WinExecCache exec;
    EXPECT_EQ(exec.Get("k").err.Text(), "win exec cache key not found k");
    exec.Set("k", "out", {});
    EXPECT_EQ(*exec.Get("k").value, "out");

    RegistryRequestCache reg;
    EXPECT_EQ(reg.Get("k").err.Text(), "win registry cache key not found k");
    reg.Set("k", std::make_shared<NetRegistryData>(NetRegistryData{"n", "p", {}, {}}), {});
    EXPECT_EQ((*reg.Get("k").value)->Name, "n");
    EXPECT_TRUE(reg.Has("k"));
    EXPECT_FALSE(reg.Has("j"));
}

}  // namespace
}  // namespace quillet::windata
