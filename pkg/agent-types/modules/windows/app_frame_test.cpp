/*
 * Tests the Windows module's registry helpers and AppDiscovery against the AppRig fake, whose
 * lookup maps a bare name to C:\tools\<name>.exe and whose trust answer is the rig's trusted flag.
 * The AppDiscovery cases check that a command reaches the fake only after the lookup, trust and
 * command-line checks pass. They also check that argument kinds and flags arrive as built, and
 * which score ends up under the discoverer's key. The percent-sign case reads the log file back to
 * check the warning's level and text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using platform::CmdArg;
using testing::AppRig;
using testing::RegistryNode;
using windata::NetRegistryData;

TEST(FindSoftwareInReg, EitherViewAnyCase) {
    AppRig rig;
    EXPECT_FALSE(rig.module->FindSoftwareInReg("mongodb"));  // not in the plan
    NetRegistryData root =
        RegistryNode("", {},
                     {RegistryNode("SOFTWARE", {}, {RegistryNode("Microsoft", {})}),
                      RegistryNode("WOW6432Node", {}, {RegistryNode("MongoDB", {})})});
    // The key is found under WOW6432Node, and the name matches across case: mongodb against
    // MongoDB.
    rig.fake->Plan("SoftwareTop", root);
    EXPECT_TRUE(rig.module->FindSoftwareInReg("mongodb"));
    EXPECT_FALSE(rig.module->FindSoftwareInReg("ORACLE"));
}

TEST(FindInRegistry, OwnValueFirstThenChildrenDepthFirst) {
    NetRegistryData tree = RegistryNode(
        "ORACLE", {{"ORACLE_SID", ""}},
        {RegistryNode("KEY_A", {{"ORACLE_HOME", ""}}, {RegistryNode("deep", {{"X", "1"}})}),
         RegistryNode("KEY_B", {{"ORACLE_HOME", "C:\\b"}, {"X", "2"}})});
    EXPECT_EQ(windowsModule::FindInRegistry(tree, "ORACLE_SID"), "");  // own empty value wins
    // KEY_A's empty ORACLE_HOME does not end the search, so KEY_B's value is returned.
    EXPECT_EQ(windowsModule::FindInRegistry(tree, "ORACLE_HOME"), "C:\\b");
    // The key named deep, under KEY_A, is reached before KEY_B's X=2, so the search goes depth
    // first.
    EXPECT_EQ(windowsModule::FindInRegistry(tree, "X"), "1");
    EXPECT_EQ(windowsModule::FindInRegistry(tree, "oracle_home"), "");  // exact name
}

TEST(BuildArrayTree, IndentedLines) {
    NetRegistryData tree = RegistryNode("A", {}, {RegistryNode("B", {{"x", "1"}})});
    // Each level adds one space before "- ", and values sit one level deeper than their key.
    EXPECT_EQ(windowsModule::buildArrayTree(tree, 0), "- A\n - B\n  - x: 1\n");
    // Values come out sorted by name even though b is given before a, and start depth 2 gives two
    // leading spaces.
    EXPECT_EQ(windowsModule::buildArrayTree(RegistryNode("C", {{"b", "2"}, {"a", "1"}}), 2),
              "  - C\n   - a: 1\n   - b: 2\n");
}

TEST(AppDiscovery, ProgramsRunOnlyWhenTrusted) {
    AppRig rig;
    AppDiscovery d(*rig.module, "app.db.oracle");
    // The fake answers only this exact text: the looked-up path and the literal, joined by one
    // blank.
    rig.fake->exec["C:\\tools\\lsnrctl.exe status"] = "LSNRCTL ok";
    std::string got;
    auto keep = [&](const std::string& out) {
        got = out;
        return types::DiscoveryScoreOK;
    };
    EXPECT_EQ(d.RunProgram("lsnrctl", {CmdArg::Literal("status")}, keep), "ok");
    EXPECT_EQ(got, "LSNRCTL ok");
    ASSERT_EQ(rig.fake->requests.size(), 1u);
    // The path travels as a machine value, not as a literal.
    EXPECT_EQ(rig.fake->requests[0].Args[0].kind(), CmdArg::Kind::MachineValue);
    // nonSystem was not passed, so its default of true arrived.
    EXPECT_TRUE(rig.fake->requests[0].NonSystem);
    EXPECT_EQ(rig.Score("app.db.oracle"), "ok");

    rig.trusted = false;
    got.clear();
    // An untrusted program is refused before the connector, so the callback never runs.
    EXPECT_EQ(d.RunProgram("lsnrctl", {CmdArg::Literal("status")}, keep), "failed");
    EXPECT_EQ(got, "");
    EXPECT_EQ(rig.fake->requests.size(), 1u);  // nothing ran
    // The earlier "ok" and this "failed" are expected to merge to "partial" under the key.
    EXPECT_EQ(rig.Score("app.db.oracle"), "partial");

    // A check that cannot be made is no trust either.
    rig.module->ProgramTrust = [](const std::string&) -> result::Result<bool> {
        return result::Error("no access list");
    };
    // A trust check that errors also fails the run without sending a request.
    EXPECT_EQ(d.RunProgram("lsnrctl", {CmdArg::Literal("status")}, keep), "failed");
    EXPECT_EQ(rig.fake->requests.size(), 1u);
}

TEST(AppDiscovery, MachinePathsThatCmdWouldReadAreRefused) {
    AppRig rig;
    AppDiscovery d(*rig.module, "app.db.mysql");
    auto never = [](const std::string&) { return types::DiscoveryScoreOK; };
    // Quoting cannot make a double quote or a newline inert, so the command-line check refuses
    // both paths and nothing reaches the fake.
    for (const char* bad : {"C:\\a\".ini", "C:\\a\n.ini"}) {
        EXPECT_EQ(d.TypeFile(bad, never), "failed") << bad;
    }
    EXPECT_TRUE(rig.fake->requests.empty());
    // An ampersand inside a quoted machine value is accepted; the fake matches the joined argument
    // text, not a quoted line.
    rig.fake->exec["type C:\\my & del.ini"] = "[mysqld]";
    EXPECT_EQ(d.TypeFile("C:\\my & del.ini", never), "ok");
    ASSERT_EQ(rig.fake->requests.size(), 1u);
    EXPECT_EQ(rig.fake->requests[0].Args[0].kind(), CmdArg::Kind::MachineValue);
    EXPECT_TRUE(rig.fake->requests[0].OutputSizeOnly);
}

// A file or folder whose name holds a percent sign (legal on Windows) cannot
// be given to cmd, which expands it even inside quotes: it is not read, a
// warning names it and why, and the discoverer's score is "partial" and stays
// so.
TEST(AppDiscovery, NamesWithAPercentSignAreNamedAndScoredPartial) {
    auto never = [](const std::string&) { return types::DiscoveryScoreOK; };
    // Each case names a reader, runs it on a percent-sign name and gives the log text expected.
    const struct {
        const char* name;
        std::function<types::DiscoveryScoreStatus(AppDiscovery&)> read;
        const char* logged;
    } cases[] = {
        {"type", [&](AppDiscovery& d) { return d.TypeFile("C:\\my%PATH%.ini", never); },
         "app.db.mysql: file C:\\my%PATH%.ini not read: its name holds a percent sign"},
        {"listing", [&](AppDiscovery& d) { return d.ListFiles("C:\\100%\\conf", never); },
         "app.db.mysql: folder C:\\100%\\conf not read: its name holds a percent sign"},
        {"search", [&](AppDiscovery& d) { return d.SearchFiles("C:\\100%\\*.xml", never); },
         "app.db.mysql: folder C:\\100%\\*.xml not read: its name holds a percent sign"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh rig, log folder and discoverer, so one case's refusal cannot cap
        // the next.
        AppRig rig;
        const std::string logDir = testsupport::ScratchDir("app_percent");
        nvxlogger::Options opt;
        // Synchronous logging, with EndLogger called before the read, means the log file is
        // complete when it is read.
        opt.synchronous = true;
        opt.unifiedLogFile = true;
        rig.settings.Logger = nvxlogger::NvxLogger::NewLogger(logDir, "apps", opt);
        ASSERT_TRUE(rig.settings.Logger) << "set-up: the logger";
        // Make runs again so the module is built with the logger just set.
        rig.Make();
        AppDiscovery d(*rig.module, "app.db.mysql");
        EXPECT_EQ(c.read(d), "partial");
        EXPECT_TRUE(rig.fake->requests.empty());
        EXPECT_EQ(rig.Score("app.db.mysql"), "partial");
        d.Score(types::DiscoveryScoreOK);  // what the discoverer learns later
        // The refused_ flag set by UnsafeName lowers this "ok" to "partial".
        EXPECT_EQ(rig.Score("app.db.mysql"), "partial");
        rig.settings.Logger->EndLogger();
        const std::string log = testsupport::ReadFile(logDir + "/apps.log");
        const size_t at = log.find(c.logged);
        ASSERT_NE(at, std::string::npos) << log;
        // A [WARNING] tag before the message shows its level, and no [ERROR] may appear anywhere
        // in the log.
        EXPECT_NE(log.rfind("[WARNING]", at), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

TEST(AppDiscovery, RejectedOutputsAndConfigCapture) {
    EXPECT_TRUE(AppDiscovery::Rejected(""));
    // A lower-case "file not found" still matches.
    EXPECT_TRUE(AppDiscovery::Rejected("file not found"));
    EXPECT_TRUE(AppDiscovery::Rejected("The system cannot find the path specified."));
    EXPECT_FALSE(AppDiscovery::Rejected("C:\\a\\web.xml"));

    AppRig rig;
    AppDiscovery d(*rig.module, "app.db.mysql");
    types::DbServiceData s;
    EXPECT_EQ(d.StoreConfig(s, "my.ini", "port=1"), "ok");
    // Capture is off in a new rig, so the call returns "ok" and nothing is stored.
    EXPECT_TRUE(s.TextConfigFiles.empty());  // capture off
    // The existing module and discoverer see this change, as the next expectations show.
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    EXPECT_EQ(d.StoreConfig(s, "my.ini", "port=1"), "ok");
    // With xml true, web.xml goes to XMLConfigFiles, while my.ini went to TextConfigFiles.
    EXPECT_EQ(d.StoreConfig(s, "web.xml", "<a/>", true), "ok");
    EXPECT_EQ(s.TextConfigFiles.count("my.ini"), 1u);
    EXPECT_EQ(s.XMLConfigFiles.count("web.xml"), 1u);
}

}  // namespace
}  // namespace quillet::windows
