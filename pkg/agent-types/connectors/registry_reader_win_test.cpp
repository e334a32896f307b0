/*
 * Tests the local registry reader against keys the fixture writes under HKLM, in both views, and
 * under HKCU. The tests cover each value type, depth and ignored sub-trees, the view marker, hive
 * names, the per-user wildcard of a batch, large data, agreement with reg query, and faults during
 * a read. Reads go through the connector, either through GetRegistryData or through
 * FillCacheForCommands followed by CachedRegistryData; the connector maps each result to a
 * discovery status and to its counters. totalCmds counts one for the key read by its path and one
 * for each sub-key whose own tree is walked.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "pkg/agent-types/connectors/local_machine.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/platform/cmd_line.h"
#include "pkg/platform/process_win.h"
#include "pkg/platform/registry_win.h"
#include "test/support/testsupport.h"

namespace quillet::connectors {
namespace {

using platform::RegistryKey;
using platform::RegistryView;
using types::DiscoveryScoreStatus;
using windata::NetRegistryData;
using windata::RegistryRequest;

// First child with exactly this name, or null when there is none; names compare with case.
const NetRegistryData* Child(const NetRegistryData& n, const std::string& name) {
    for (const auto& c : n.Children)
        if (c.Name == name) return &c;
    return nullptr;
}

// Keys written by the test itself, in both views of HKLM and in the user's
// hive (both its native key and its Wow6432Node key), removed at the end.
class RegistryReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps concurrent test processes on separate keys. The Cleanup that
        // follows removes anything a crashed run with the same id left behind.
        name_ = gofmt::Sprintf("QuilletRegTest-%d", static_cast<unsigned>(::GetCurrentProcessId()));
        Cleanup();
        settings_.Logger =
            nvxlogger::NvxLogger::NewLogger(testsupport::ScratchDir("reglog"), "registry-test", {});
        // The connector reads through the local operations and logs through the settings' logger.
        conn_ = std::make_unique<WMIConnector>(&settings_, NewLocalOperations());

        // Native view of HKLM: values of every type and a small tree.
        auto app = RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_);
        ASSERT_TRUE(app.ok()) << app.error().Text();
        // The empty name is the key's default value; it shows up in Properties under "".
        ASSERT_FALSE(app->SetString("", "default text"));
        ASSERT_FALSE(app->SetString("Text", "Grüße & co"));
        ASSERT_FALSE(app->SetString("Expand", "%windir%\\x", REG_EXPAND_SZ));
        ASSERT_FALSE(app->SetDword("Dword", 4294967295u));
        // Read back as a signed QWORD: 0x8000000000000005 is -2^63 + 5 = -9223372036854775803.
        ASSERT_FALSE(app->SetQword("Qword", 0x8000000000000005ull));
        ASSERT_FALSE(app->SetValue("Binary", REG_BINARY, {1, 2, 3}));
        // A REG_MULTI_SZ value has no text form, so the reader must leave it out of Properties.
        ASSERT_FALSE(app->SetValue("Multi", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}));
        auto sub = RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_ + "\\Sub One");
        ASSERT_TRUE(sub.ok());
        ASSERT_FALSE(sub->SetString("Level", "1"));
        auto deep =
            RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_ + "\\Sub One\\Deep");
        ASSERT_TRUE(deep.ok());
        ASSERT_FALSE(deep->SetString("Level", "2"));
        ASSERT_TRUE(RegistryKey::Create(HKEY_LOCAL_MACHINE,
                                        "SOFTWARE\\" + name_ + "\\Sub One\\Deep\\Deeper")
                        .ok());
        // "Classes" here and "classes" under Sub One let one ignore entry be matched without
        // regard to case at two levels.
        ASSERT_TRUE(
            RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_ + "\\Classes").ok());
        ASSERT_TRUE(
            RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_ + "\\Sub One\\classes")
                .ok());

        // The 32-bit view of HKLM.
        auto wow =
            RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_, RegistryView::Wow32);
        ASSERT_TRUE(wow.ok());
        ASSERT_FALSE(wow->SetString("Bits", "32"));
        // Exists only in the 32-bit view, so finding it proves that view was read.
        ASSERT_TRUE(RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_ + "\\Wow Sub",
                                        RegistryView::Wow32)
                        .ok());

        // The user's hive: an uninstall-like list in both views.
        ASSERT_TRUE(
            RegistryKey::Create(HKEY_CURRENT_USER, "Software\\" + name_ + "\\Uninstall\\App A")
                .ok());
        auto appB =
            RegistryKey::Create(HKEY_CURRENT_USER, "Software\\" + name_ + "\\Uninstall\\App B");
        ASSERT_TRUE(appB.ok());
        ASSERT_FALSE(appB->SetString("DisplayName", "B"));
        // Written literally under Wow6432Node of the user's hive, so the marker's 32-bit expansion
        // of the wildcard path lands on App C.
        ASSERT_TRUE(RegistryKey::Create(HKEY_CURRENT_USER,
                                        "Software\\Wow6432Node\\" + name_ + "\\Uninstall\\App C")
                        .ok());
    }
    void TearDown() override { Cleanup(); }
    // Best effort: what is left behind is only the test's own keys.
    void Cleanup() {
        (void)RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_);
        (void)RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_,
                                      RegistryView::Wow32);
        (void)RegistryKey::DeleteTree(HKEY_CURRENT_USER, "Software\\" + name_);
        (void)RegistryKey::DeleteTree(HKEY_CURRENT_USER, "Software\\Wow6432Node\\" + name_);
    }

    // A direct read; the tree when the callback ran.
    DiscoveryScoreStatus Read(const RegistryRequest& req, NetRegistryData* out) {
        // The callback only runs for a read the connector accepts; the returned status is the
        // connector's verdict.
        return conn_->GetRegistryData(req, false, [&](const NetRegistryData& tree) {
            if (out) *out = tree;
            return types::DiscoveryScoreOK;
        });
    }

    std::string name_;
    settings::Settings settings_;
    std::unique_ptr<WMIConnector> conn_;
};

TEST_F(RegistryReaderTest, ReadsValuesOfEveryTypeAndSubKeysAtDepthZero) {
    RegistryRequest req;
    req.Command = "HKLM\\SOFTWARE\\" + name_;
    NetRegistryData tree;
    ASSERT_EQ(Read(req, &tree), types::DiscoveryScoreOK);
    EXPECT_EQ(tree.Name, name_);
    EXPECT_EQ(tree.Path, req.Command);
    const windata::RegistryValues want = {
        {"", "default text"},
        {"Text", "Grüße & co"},
        {"Expand", "%windir%\\x"},
        {"Dword", "4294967295"},
        {"Qword", "-9223372036854775803"},
        {"Binary", "AQID"},
    };
    EXPECT_EQ(tree.Properties, want);  // the REG_MULTI_SZ value is left out
    // At depth 0 both sub-keys are listed: Sub One and Classes.
    ASSERT_EQ(tree.Children.size(), 2u);
    const NetRegistryData* sub = Child(tree, "Sub One");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->Path, req.Command + "\\Sub One");
    EXPECT_EQ(sub->Properties, (windata::RegistryValues{{"Level", "1"}}));
    // Depth 0 opens each sub-key for its values only; nothing below it is listed.
    EXPECT_TRUE(sub->Children.empty());
    // Only the read by path counts; no sub-key's tree is walked at depth 0.
    EXPECT_EQ(conn_->totalCmds, 1);
}

TEST_F(RegistryReaderTest, DepthAddsLevelsAndIgnoredSubTreesAreSkippedEverywhere) {
    RegistryRequest req;
    req.Command = "hkey_local_machine\\SOFTWARE\\" + name_;
    req.Depth = 1;
    // Compared without regard to case, so this skips "Classes" at the top and "classes" under Sub
    // One.
    req.IgnoreSubtrees = {"classes"};
    NetRegistryData tree;
    ASSERT_EQ(Read(req, &tree), types::DiscoveryScoreOK);
    ASSERT_EQ(tree.Children.size(), 1u);
    const NetRegistryData& sub = tree.Children[0];
    EXPECT_EQ(sub.Name, "Sub One");
    EXPECT_EQ(sub.Properties.at("Level"), "1");
    ASSERT_EQ(sub.Children.size(), 1u);  // "classes" skipped one level down too
    const NetRegistryData& deep = sub.Children[0];
    EXPECT_EQ(deep.Name, "Deep");
    EXPECT_EQ(deep.Path, req.Command + "\\Sub One\\Deep");
    EXPECT_EQ(deep.Properties.at("Level"), "2");
    // Depth 1 ends here: nothing below Deep is read.
    EXPECT_TRUE(deep.Children.empty());
    // The key itself and the read one level down.
    EXPECT_EQ(conn_->totalCmds, 2);
}

TEST_F(RegistryReaderTest, TheViewMarkerReadsBothViews) {
    RegistryRequest req;
    req.Command = "HKLM\\SOFTWARE\\%s" + name_;
    NetRegistryData tree;
    ASSERT_EQ(Read(req, &tree), types::DiscoveryScoreOK);
    EXPECT_EQ(tree.Name, "multi");
    // The "multi" node carries only its name; its two children are the native view first and the
    // 32-bit view second.
    EXPECT_EQ(tree.Path, "");
    EXPECT_TRUE(tree.Properties.empty());
    ASSERT_EQ(tree.Children.size(), 2u);
    const NetRegistryData& native = tree.Children[0];
    const NetRegistryData& wow = tree.Children[1];
    EXPECT_EQ(native.Path, "HKLM\\SOFTWARE\\" + name_);
    EXPECT_EQ(native.Properties.at("Text"), "Grüße & co");
    EXPECT_EQ(wow.Path, "HKLM\\SOFTWARE\\Wow6432Node\\" + name_);
    EXPECT_EQ(wow.Properties, (windata::RegistryValues{{"Bits", "32"}}));
    ASSERT_EQ(wow.Children.size(), 1u);
    EXPECT_EQ(wow.Children[0].Name, "Wow Sub");
}

TEST_F(RegistryReaderTest, AMissingViewIsAnEmptyNodeAndTwoMissingViewsAreNotFound) {
    // A falsy error means the delete succeeded, so only the native view remains.
    ASSERT_FALSE(
        RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_, RegistryView::Wow32));
    RegistryRequest req;
    req.Command = "HKLM\\SOFTWARE\\%s" + name_;
    NetRegistryData tree;
    ASSERT_EQ(Read(req, &tree), types::DiscoveryScoreOK);
    ASSERT_EQ(tree.Children.size(), 2u);
    // A failed view still yields its node, with Name and Path set before the key was opened, and
    // has no values or children.
    EXPECT_EQ(tree.Children[1].Name, name_);
    EXPECT_EQ(tree.Children[1].Path, "HKLM\\SOFTWARE\\Wow6432Node\\" + name_);
    EXPECT_TRUE(tree.Children[1].Properties.empty());
    EXPECT_TRUE(tree.Children[1].Children.empty());

    req.Command = "HKLM\\SOFTWARE\\%s" + name_ + "-missing";
    bool called = false;
    auto status = conn_->GetRegistryData(req, false, [&](const NetRegistryData&) {
        called = true;
        return types::DiscoveryScoreOK;
    });
    // When both views fail, the read counts as not found rather than as an error, and the callback
    // never runs.
    EXPECT_EQ(status, types::DiscoveryScoreNop);
    EXPECT_FALSE(called);
    EXPECT_EQ(conn_->totalCmdNotFound, 1);
    EXPECT_EQ(conn_->totalCmdErrors, 0);

    // Calling the operations directly skips the connector's status mapping, so the error is
    // visible. Its text is the native view's error as formatted, followed by the 32-bit view's
    // error text as it stands.
    auto direct = NewLocalOperations()->getRegistryData(*conn_, req);
    EXPECT_EQ(direct.error().Text(),
              "[The system cannot find the file specified.]The system cannot find the file "
              "specified.");
}

TEST_F(RegistryReaderTest, HiveNamesAreFoundWithoutRegardToCase) {
    RegistryRequest req;
    req.Command = "hkcu\\Software\\" + name_ + "\\Uninstall\\App B";
    NetRegistryData tree;
    ASSERT_EQ(Read(req, &tree), types::DiscoveryScoreOK);
    EXPECT_EQ(tree.Properties.at("DisplayName"), "B");

    // A first word that names no hive stands for HKEY_LOCAL_MACHINE.
    req.Command = "SOMEWHERE\\SOFTWARE\\" + name_;
    // The first word, SOMEWHERE, is dropped, and SOFTWARE\name_ is opened under HKLM.
    ASSERT_EQ(Read(req, &tree), types::DiscoveryScoreOK);
    EXPECT_EQ(tree.Properties.at("Text"), "Grüße & co");
}

TEST_F(RegistryReaderTest, TheWildcardOfABatchWalksEveryUserHiveInBothViews) {
    auto item = std::make_shared<RegistryRequest>();
    item->Key = "users";
    // The part before the wildcard is read at depth 0 to list every sub-key of HKU. Each sub-key's
    // name then takes the wildcard's place, and the rest is read in both views because of the
    // marker. Sub-keys where both views fail are skipped.
    item->Command = "HKU\\*\\Software\\%s" + name_ + "\\Uninstall";
    // A falsy error means the cache was filled without failure.
    ASSERT_FALSE(conn_->FillCacheForCommands({item}, false));

    NetRegistryData tree;
    auto status = conn_->CachedRegistryData("users", false, [&](const NetRegistryData& t) {
        tree = t;
        return types::DiscoveryScoreOK;
    });
    ASSERT_EQ(status, types::DiscoveryScoreOK);
    EXPECT_EQ(tree.Name, "multi");
    ASSERT_EQ(tree.Children.size(), 2u);
    const NetRegistryData& native = tree.Children[0];
    const NetRegistryData& wow = tree.Children[1];
    // The two view nodes are default-built, so they have neither name nor path.
    EXPECT_EQ(native.Name, "");
    EXPECT_EQ(native.Path, "");
    // Only the test user's hive has the key; .DEFAULT and the others are skipped.
    ASSERT_EQ(native.Children.size(), 1u);
    ASSERT_EQ(wow.Children.size(), 1u);
    const NetRegistryData& user = native.Children[0];
    // rfind at position 0 is a prefix test.
    EXPECT_EQ(user.Name.rfind("S-1-5-", 0), 0u) << user.Name;
    // The entry takes the listed sub-key's path, joined to "HKU\\" without a second backslash.
    EXPECT_EQ(user.Path, "HKU\\" + user.Name);
    // An entry carries only the children of the Uninstall key read below it, not its values.
    EXPECT_TRUE(user.Properties.empty());
    ASSERT_EQ(user.Children.size(), 2u);
    EXPECT_NE(Child(user, "App A"), nullptr);
    ASSERT_NE(Child(user, "App B"), nullptr);
    EXPECT_EQ(Child(user, "App B")->Properties.at("DisplayName"), "B");
    EXPECT_EQ(wow.Children[0].Name, user.Name);
    // The 32-bit entry holds the children of the Wow6432Node copy, where only App C exists.
    ASSERT_EQ(wow.Children[0].Children.size(), 1u);
    EXPECT_EQ(wow.Children[0].Children[0].Name, "App C");
    EXPECT_EQ(conn_->totalCmdErrors, 0);
}

TEST_F(RegistryReaderTest, LongNamesAndLargeDataAreReadWhole) {
    const std::string longName(300, 'n');
    const std::string bigText(5000, 'x');
    auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_ + "\\Big");
    ASSERT_TRUE(key.ok());
    ASSERT_FALSE(key->SetString(longName, "short"));
    ASSERT_FALSE(key->SetString("Big", bigText));
    // 3000 bytes are 1000 groups of three, each four Base64 characters, so the text has 4000
    // characters and no padding.
    ASSERT_FALSE(key->SetValue("Bytes", REG_BINARY, std::vector<uint8_t>(3000, 0xff)));
    RegistryRequest req;
    req.Command = "HKLM\\SOFTWARE\\" + name_ + "\\Big";
    NetRegistryData tree;
    ASSERT_EQ(Read(req, &tree), types::DiscoveryScoreOK);
    EXPECT_EQ(tree.Properties[longName], "short");
    EXPECT_EQ(tree.Properties["Big"], bigText);
    EXPECT_EQ(tree.Properties["Bytes"].size(), 4000u);  // Base64 of 3000 bytes
}

// The keys and text values below a key as Wine's own `reg query /s` lists
// them, paths relative to that key.
std::map<std::string, std::map<std::string, std::string>> RegQueryTree(const std::string& key) {
    // cmd and line are used without checking, so a failure here throws from value().
    auto cmd = platform::CmdExePath();
    auto line = platform::CmdCommandLine(
        cmd.value(), {platform::CmdArg::Literal("reg"), platform::CmdArg::Literal("query"),
                      platform::CmdArg::Value(key), platform::CmdArg::Literal("/s")});
    auto run = platform::RunProcess(cmd.value(), line.value());
    std::map<std::string, std::map<std::string, std::string>> tree;
    if (!run.ok()) return tree;
    std::istringstream in(run->output);
    std::string current, text;
    // reg prints the full hive name, so "HKLM\\SOFTWARE\\X" becomes
    // "HKEY_LOCAL_MACHINE\\SOFTWARE\\X".
    const std::string root = "HKEY_LOCAL_MACHINE\\" + key.substr(key.find('\\') + 1);
    while (std::getline(in, text)) {
        // Output lines may end in CR LF; the CR would otherwise stick to the value text.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // A header line names a key. The rest after root is its relative path, "" for the key
        // itself and "\\Sub One" below it. Indexing the map records keys that have no text values.
        if (text.rfind(root, 0) == 0) {
            current = text.substr(root.size());
            tree[current];
            continue;
        }
        for (const char* type : {"REG_SZ", "REG_EXPAND_SZ"}) {
            std::string mark = std::string("    ") + type + "    ";
            size_t at = text.find(mark);
            // Value lines start with four spaces and hold the type between runs of four spaces.
            // The leading spaces keep REG_SZ from matching inside REG_EXPAND_SZ.
            if (text.rfind("    ", 0) != 0 || at == std::string::npos) continue;
            std::string name = text.substr(4, at - 4);
            // reg names the default value "(Default)", while the reader uses "".
            if (name == "(Default)") name = "";
            tree[current][name] = text.substr(at + mark.size());
        }
    }
    return tree;
}

// Every node gets an entry, even with no values, so its shape matches RegQueryTree's, whose paths
// also start with a backslash.
void Flatten(const NetRegistryData& node, const std::string& rel,
             std::map<std::string, std::map<std::string, std::string>>& out) {
    auto& values = out[rel];
    for (const auto& [name, text] : node.Properties) values[name] = text;
    for (const auto& child : node.Children) Flatten(child, rel + "\\" + child.Name, out);
}

TEST_F(RegistryReaderTest, TheTreeIsTheOneThatRegQueryLists) {
    RegistryRequest req;
    req.Command = "HKLM\\SOFTWARE\\" + name_;
    // Depth 3 reaches Deeper, the fourth level. That makes six reads: the key, Sub One and
    // Classes, Deep and classes, then Deeper.
    req.Depth = 3;
    NetRegistryData tree;
    ASSERT_EQ(Read(req, &tree), types::DiscoveryScoreOK);
    std::map<std::string, std::map<std::string, std::string>> ours;
    Flatten(tree, "", ours);
    // Only the text values: reg writes the other types in forms of its own.
    for (auto& [key, values] : ours) {
        for (auto it = values.begin(); it != values.end();) {
            bool text = false;
            // The relative key starts with a backslash, so appending it to the base path gives the
            // key that holds the value.
            if (auto k = RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + name_ + key,
                                           KEY_QUERY_VALUE);
                k.ok()) {
                auto v = k->Value(it->first);
                text = v.ok() && (v->type == REG_SZ || v->type == REG_EXPAND_SZ);
            }
            // erase returns the following element, so the loop advances either way.
            it = text ? std::next(it) : values.erase(it);
        }
    }
    auto theirs = RegQueryTree("HKLM\\SOFTWARE\\" + name_);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
    EXPECT_GT(ours.count("\\Sub One\\Deep\\Deeper"), 0u);
    // One read for the key and one for each sub-key whose tree was read below it.
    EXPECT_EQ(conn_->totalCmds, 6);
}

TEST_F(RegistryReaderTest, AWildcardPathReadDirectlyIsAPlainPath) {
    RegistryRequest req;
    req.Command = "HKU\\*\\Software\\%s" + name_ + "\\Uninstall";
    // A direct read expands only the view marker, so the wildcard stays part of the path; no such
    // key exists in either view.
    EXPECT_EQ(Read(req, nullptr), types::DiscoveryScoreNop);
}

TEST_F(RegistryReaderTest, AFaultInsideTheWildcardReadIsAFailureNotAnEmptySuccess) {
    // The fault replaces each key read, so the wildcard's first read, listing the HKU sub-keys,
    // throws. Guard turns that into a formatted error instead of an empty tree.
    conn_->getRegistryDataImpl = [](const std::string&, const std::vector<std::string>&,
                                    int) -> result::Result<NetRegistryData> {
        throw std::runtime_error("boom");
    };
    auto item = std::make_shared<RegistryRequest>();
    item->Key = "users";
    item->Command = "HKU\\*\\Software\\%s" + name_;
    ASSERT_FALSE(conn_->FillCacheForCommands({item}, false));
    bool called = false;
    auto status = conn_->CachedRegistryData("users", false, [&](const NetRegistryData&) {
        called = true;
        return types::DiscoveryScoreOK;
    });
    // The failure is remembered in the cache, so the lookup reports it rather than calling back
    // with nothing.
    EXPECT_EQ(status, types::DiscoveryScoreFailed);
    EXPECT_FALSE(called);
    EXPECT_EQ(conn_->totalCmdErrors, 2);  // at fill time and at the lookup
}

}  // namespace
}  // namespace quillet::connectors
