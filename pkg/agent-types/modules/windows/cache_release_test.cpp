// The batch results a collector is the last reader of are freed when it has
// read them; the results other collectors still read stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/module_harness_test.h"

namespace quillet::windows {
namespace {

using testing::Harness;
using testing::RegistryNode;
using testing::Stage;

// One of every result the collectors below read, and one they do not.
Stage EveryResult() {
    // One row per WMI key and empty output per command, so each collector finds something to read;
    // Win32_Share, Win32_Processor, HostsFile and CurrentVersion are freed by none of the
    // collectors tested below and must stay.
    Stage st;
    for (const char* key : {"Win32_QuickFixEngineering", "Win32_Service", "Win32_Process",
                            "MSFT_NetTCPConnection", "Win32_Share", "Win32_Processor"}) {
        // The row carries Name, ProcessId and HotFixID together, so the one row serves every WMI
        // class.
        st.wmi[key] = {{{"Name", "x"}, {"ProcessId", "7"}, {"HotFixID", "KB1"}}};
    }
    for (const char* key : {"NetStat", "NetStatUDP", "NetStatUDPv6", "ScheduledTasks",
                            "ScheduledTasksCsv", "HostsFile"}) {
        st.exec[key] = "";
    }
    // A root holding one Uninstall view with one entry; both uninstall keys get this same tree.
    windata::NetRegistryData entries = RegistryNode(
        "multi", {},
        {RegistryNode("Uninstall", {}, {RegistryNode("App", {{"DisplayName", "App"}})})});
    st.registry["CurrentVersionUninstall"] = entries;
    st.registry["UserCurrentVersionUninstall"] = entries;
    st.registry["SoftwareTop"] = RegistryNode("multi", {}, {RegistryNode("SOFTWARE", {})});
    st.registry["CurrentVersion"] = RegistryNode("CurrentVersion", {{"UBR", "1"}});
    return st;
}

// True while the key is in any of the connector's three caches.
bool Stored(const testing::FakeConnector& c, const std::string& key) {
    return c.CachedWMI.Has(key) || c.CachedExec.Has(key) || c.CachedRegistry.Has(key);
}

// Each case starts from a fresh harness, so Win32_Process, freed by both processes and service
// ports, is tested for each collector on its own.
TEST(CacheRelease, EachCollectorFreesWhatOnlyItReads) {
    struct Case {
        const char* collector;
        std::function<void(windowsModule&)> run;
        std::vector<std::string> freed;
    };
    const Case cases[] = {
        {"software",
         [](windowsModule& m) { m.CollectSoftware(); },
         {"CurrentVersionUninstall", "UserCurrentVersionUninstall", "Win32_QuickFixEngineering"}},
        {"services with tasks",
         [](windowsModule& m) { m.CollectServices(true); },
         {"Win32_Service", "ScheduledTasks", "ScheduledTasksCsv"}},
        {"processes", [](windowsModule& m) { m.getProcesses(); }, {"Win32_Process"}},
        {"service ports",
         [](windowsModule& m) {
             std::vector<types::ServiceData> services;
             std::vector<types::IP> ips;
             m.CollectServicePorts(services, ips, true);
         },
         {"MSFT_NetTCPConnection", "NetStat", "NetStatUDP", "NetStatUDPv6", "Win32_Process"}},
    };
    const Stage all = EveryResult();
    std::vector<std::string> keys;
    for (const auto& [k, v] : all.wmi) keys.push_back(k);
    for (const auto& [k, v] : all.exec) keys.push_back(k);
    for (const auto& [k, v] : all.registry) keys.push_back(k);
    for (const Case& c : cases) {
        Harness h;
        windowsModule& m = h.Load(all);
        // Precondition: every staged key is stored before the collector runs.
        for (const std::string& key : keys) ASSERT_TRUE(Stored(*h.connector, key)) << key;
        c.run(m);
        for (const std::string& key : keys) {
            // A key must be gone exactly when it is on this collector's freed list, and must stay
            // otherwise.
            bool freed = std::find(c.freed.begin(), c.freed.end(), key) != c.freed.end();
            EXPECT_EQ(Stored(*h.connector, key), !freed) << c.collector << ": " << key;
        }
    }
}

TEST(CacheRelease, UninstallRecordsAreTheSameFromTakenTrees) {
    Harness h;
    Stage st;
    // Two views of Uninstall; B is in both, and the first view's root carries a name of its own.
    st.registry["CurrentVersionUninstall"] = RegistryNode(
        "multi", {},
        {RegistryNode("Uninstall", {{"DisplayName", "Root entry"}},
                      {RegistryNode("B", {{"DisplayName", "Bee"},
                                          {"DisplayVersion", "2"},
                                          {"NoModify", "1"},
                                          {"Publisher", "Acme"}}),
                       RegistryNode("A", {{"ProductName", "Ay"}, {"InstallDate", "20240102"}})}),
         RegistryNode("Uninstall", {}, {RegistryNode("B", {{"DisplayName", "Bee 32-bit"}})})});
    auto& m = h.Load(st);
    std::vector<types::SoftwareData> list = m.CollectSoftware();
    // In key-name order, the first entry of a name kept, each value where it was.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Package, "Ay");
    ASSERT_TRUE(list[0].Date);
    // An InstallDate in YYYYMMDD form is shown with dashes.
    EXPECT_EQ(list[0].Date->Value.DateText(), "2024-01-02");
    EXPECT_EQ(list[1].Package, "Bee");
    EXPECT_EQ(list[1].Version, "2");
    EXPECT_EQ(list[1].Vendor, "Acme");
    EXPECT_EQ(list[2].Package, "Root entry");
    EXPECT_FALSE(Stored(*h.connector, "CurrentVersionUninstall"));
    // The tree is gone: a second reading finds nothing and fails, as any
    // reading of a key the batch does not hold.
    EXPECT_EQ(h.connector->CachedRegistryData("CurrentVersionUninstall", false,
                                              [](const windata::NetRegistryData&) { return "ok"; }),
              "failed");
}

TEST(CacheRelease, VendorTestsKeepTheNamesAndFreeTheTree) {
    Harness h;
    Stage st;
    // Vendor names sit in two views: ORACLE and Adobe in the first, MySQL AB in the second; x is
    // only a value under ORACLE.
    st.registry["SoftwareTop"] = RegistryNode(
        "multi", {},
        {RegistryNode("SOFTWARE", {},
                      {RegistryNode("ORACLE", {{"x", "1"}}), RegistryNode("Adobe", {})}),
         RegistryNode("SOFTWARE", {}, {RegistryNode("MySQL AB", {})})});
    auto& m = h.Load(st);
    EXPECT_TRUE(m.FindSoftwareInReg("oracle"));
    // The first test already frees the tree.
    EXPECT_FALSE(Stored(*h.connector, "SoftwareTop"));
    // Every later test answers from the names, in either view, any letter case.
    EXPECT_TRUE(m.FindSoftwareInReg("ADOBE"));
    EXPECT_TRUE(m.FindSoftwareInReg("mysql ab"));
    EXPECT_FALSE(m.FindSoftwareInReg("MongoDb"));
    EXPECT_FALSE(m.FindSoftwareInReg("x"));  // a value name is no key
    // None of the five tests counts a command error.
    EXPECT_EQ(h.connector->totalCmdErrors, 0);
}

TEST(CacheRelease, AFailedVendorReadStaysAndCountsOnEveryTest) {
    Harness h;
    Stage st;
    auto& m = h.Load(st);
    // The stored entry is a failure with no tree.
    h.connector->CachedRegistry.Set("SoftwareTop", nullptr, result::Error("[access denied]"));
    EXPECT_FALSE(m.FindSoftwareInReg("ORACLE"));
    EXPECT_FALSE(m.FindSoftwareInReg("Adobe"));
    EXPECT_TRUE(Stored(*h.connector, "SoftwareTop"));
    // One error per test: the failure is kept and answered again each time.
    EXPECT_EQ(h.connector->totalCmdErrors, 2);
}

}  // namespace
}  // namespace quillet::windows
