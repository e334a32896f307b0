// Software, cluster, monitoring, hosts file, Hyper-V guests and component
// files through the connector, with results in the shapes the machine gives.
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/fake_connector_test.h"
#include "pkg/agent-types/modules/windows/file_match.h"
#include "pkg/agent-types/modules/windows/kvp_xml.h"
#include "pkg/agent-types/modules/windows/module_rig_test.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::FakeConnector;
using testing::ModuleRig;
using testing::RegistryNode;
using testing::ScoreOf;
using testing::Stage;
using windata::NetRegistryData;
using windata::WMIRows;

// Serves staged WMI queries by class and records the commands it is asked.
class InventoryConnector : public FakeConnector {
  public:
    // Rows are found only by the query's table name, so one staged class answers every query on
    // that table whatever else the query asks; a class that is absent makes the query fail.
    std::map<std::string, WMIRows> classes;
    // Keys must match the exact text that CmdCommandText builds, quotes and " & " joins included.
    // Any command without an entry fails, so a test stages each command line it expects cmd to
    // run.
    std::map<std::string, std::string> outputs;  // command text to output
    // Holds every command line that could be built, in call order, whether or not an output was
    // staged. Tests clear it and then check that it stays empty to show that a directory was
    // refused before cmd was reached.
    std::vector<std::string> commands;

    // The bool argument is ignored. The status comes from the module's own callback, so the
    // module's scoring of the rows it receives is what the test sees.
    types::DiscoveryScoreStatus GetWMIData(const windata::WMIQuery& q, bool,
                                           const connectors::WMICallback& cb) override {
        auto it = classes.find(q.Table);
        if (it == classes.end()) return types::DiscoveryScoreFailed;
        return cb(it->second);
    }
    // Turns the command and its arguments into one cmd line, records it, and hands the staged
    // output to the callback.
    types::DiscoveryScoreStatus GetExecData(const windata::WinExec& e, bool,
                                            const connectors::TextCallback& cb) override {
        // The lambda runs at once and puts the command, as a literal, in front of the request's
        // own arguments before the line is built.
        auto text = platform::CmdCommandText([&] {
            std::vector<platform::CmdArg> all{platform::CmdArg::Literal(e.Command)};
            all.insert(all.end(), e.Args.begin(), e.Args.end());
            return all;
        }());
        // A line that cannot be built is failed and left out of commands, so an empty list also
        // covers arguments the builder refuses.
        if (!text.ok()) return types::DiscoveryScoreFailed;
        commands.push_back(text.value());
        auto it = outputs.find(text.value());
        if (it == outputs.end()) return types::DiscoveryScoreFailed;
        return cb(it->second);
    }
};

// Make in the constructor gives each test a fresh module and connector. The rig's target collects
// the scores of the module's calls until a test resets it with target = {}.
class InventoryTest : public ::testing::Test, protected ModuleRig<InventoryConnector> {
  protected:
    InventoryTest() { Make(); }
    // The score under key; "<none>" when there is none.
    static std::string Score(const types::DiscoveryTarget& t, const std::string& key) {
        std::string score = ScoreOf(t, key);
        return score.empty() ? "<none>" : score;
    }
    std::string Score(const std::string& key) const { return Score(target, key); }
    // Returns the first entry whose Package matches exactly, or nullptr so that ASSERT_TRUE can
    // test for presence. The pointer points into list and is only valid while list lives.
    const types::SoftwareData* Find(const std::vector<types::SoftwareData>& list,
                                    const std::string& package) {
        for (const auto& d : list)
            if (d.Package == package) return &d;
        return nullptr;
    }
};

TEST_F(InventoryTest, SoftwareFromEverySource) {
    // Stage gathers the registry, WMI and exec answers that Load hands to the module.
    Stage s;
    // Both Version and svcVersion are given; the test expects the svcVersion value,
    // 11.789.19041.0, not 9.11.19041.0.
    s.registry["InternetExplorer"] = RegistryNode(
        "multi", {},
        {RegistryNode("Internet Explorer",
                      {{"Version", "9.11.19041.0"}, {"svcVersion", "11.789.19041.0"}})});
    // Under v4, Full sits after Client, and both carry Release 528040; the v4 record that comes
    // out reads "4.8 or later".
    NetRegistryData full = RegistryNode("Full", {{"Release", "528040"}});
    s.registry["DotNetFramework"] = RegistryNode(
        "multi", {},
        {RegistryNode(
            "NDP", {},
            {RegistryNode("v2.0.50727", {{"Version", "2.0.50727.4927"}, {"SP", "2"}}),
             RegistryNode("v3.5", {},
                          {RegistryNode("1033", {{"Version", "3.5.30729.4926"}, {"SP", "1"}})}),
             RegistryNode("v4", {}, {RegistryNode("Client", {{"Release", "528040"}}), full})})});
    // Two Uninstall subtrees. The second reuses the key names App1 and Unknown, and both of its
    // entries are dropped. Entries whose DisplayName is missing or only blanks are not listed, but
    // as the checks below show, a key name with values still blocks a later copy.
    s.registry["CurrentVersionUninstall"] = RegistryNode(
        "multi", {},
        {RegistryNode("Uninstall", {},
                      {RegistryNode("App1", {{"DisplayName", " Редактор 编辑器 <&>\" "},
                                             {"DisplayVersion", "1.2"},
                                             {"Publisher", "Acme"},
                                             {"InstallLocation", "C:\\Program Files\\App1\\"},
                                             {"InstallDate", "20230115"},
                                             {"VersionMajor", "1"}}),
                       RegistryNode("Blank", {{"DisplayName", "   "}}),
                       RegistryNode("NothingKnown", {{"NoModify", "1"}}),
                       RegistryNode("Unknown", {{"NoRepair", "1"}}),
                       RegistryNode("Parent", {{"DisplayName", "Office"}}),
                       RegistryNode("KB1", {{"DisplayName", "Office Update"},
                                            {"DisplayVersion", "16.0.1"},
                                            {"Publisher", "Microsoft"},
                                            {"ParentDisplayName", "Office"}})}),
         RegistryNode("Uninstall", {},
                      {RegistryNode("App1", {{"DisplayName", "App1 32-bit copy"}}),
                       RegistryNode("Unknown", {{"DisplayName", "Unknown 32-bit copy"}})})});
    // In the user tree, per-user keys sit one level below Uninstall, and an empty Uninstall
    // subtree adds nothing.
    s.registry["UserCurrentVersionUninstall"] = RegistryNode(
        "multi", {},
        {RegistryNode("Uninstall", {},
                      {RegistryNode("S-1-5-21-1", {},
                                    {RegistryNode("UserApp", {{"DisplayName", "User App"}})})}),
         RegistryNode("Uninstall", {}, {})});
    // The row with an empty HotFixID gives no entry; only KB5005565 appears in the order below.
    s.wmi["Win32_QuickFixEngineering"] = {
        {{"HotFixID", "KB5005565"}, {"Name", ""}, {"Caption", ""}, {"InstalledOn", "9/15/2021"}},
        {{"HotFixID", ""}, {"Name", ""}}};
    // Load takes the stage by move, so s is not used after this.
    Load(std::move(s));

    auto list = module->CollectSoftware();
    ASSERT_TRUE(Find(list, "Internet Explorer"));
    EXPECT_EQ(Find(list, "Internet Explorer")->Version, "11.789.19041.0");
    ASSERT_TRUE(Find(list, ".Net Framework v2.0.50727"));
    EXPECT_EQ(Find(list, ".Net Framework v2.0.50727")->Version, "2.0.50727.4927 SP2");
    EXPECT_EQ(Find(list, ".Net Framework v3.5")->Version, "3.5.30729.4926 SP1");
    ASSERT_TRUE(Find(list, ".Net Framework v4"));
    EXPECT_EQ(Find(list, ".Net Framework v4")->Version, "4.8 or later");

    // The DisplayName loses its leading and trailing blanks, while the inner blank and the
    // characters <&>" are kept as they are.
    const auto* app = Find(list, "Редактор 编辑器 <&>\"");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Version, "1.2");
    EXPECT_EQ(app->Vendor, "Acme");
    EXPECT_EQ(app->MajorVersion, "1");
    // InstallLocation comes out lowercased: "C:\\Program Files\\App1\\" becomes "c:\\program
    // files\\app1\\".
    EXPECT_EQ(app->InstallLocation, "c:\\program files\\app1\\");
    ASSERT_TRUE(app->Date);
    // InstallDate in the yyyymmdd form 20230115 is read as the date 2023-01-15.
    EXPECT_EQ(app->Date->Value.DateText(), "2023-01-15");
    EXPECT_FALSE(Find(list, "App1 32-bit copy"));  // same key name: the first stays
    EXPECT_FALSE(Find(list, "Blank"));
    EXPECT_FALSE(Find(list, "NothingKnown"));
    // An entry with values, none of them known, still takes its name.
    EXPECT_FALSE(Find(list, "Unknown 32-bit copy"));
    EXPECT_TRUE(Find(list, "User App"));
    // Office has no version or publisher of its own; it takes them from KB1, whose
    // ParentDisplayName names it.
    EXPECT_EQ(Find(list, "Office")->Version, "16.0.1");  // completed from its update
    EXPECT_EQ(Find(list, "Office")->Vendor, "Microsoft");

    const auto* kb = Find(list, "KB5005565");
    ASSERT_TRUE(kb);
    // A hotfix uses its HotFixID as the package, the version and the major version.
    EXPECT_EQ(kb->Version, "KB5005565");
    EXPECT_EQ(kb->MajorVersion, "KB5005565");
    EXPECT_EQ(kb->Category, "MicrosoftHotFix");
    EXPECT_EQ(Score(types::ScoreKeySoftwareList), "ok");

    // The order of the list: Internet Explorer, the frameworks, the uninstall
    // entries by key name, the hotfixes last.
    std::vector<std::string> order;
    for (const types::SoftwareData& d : list) order.push_back(d.Package);
    // "Office Update" comes before "Office" because its key, KB1, sorts before Parent; App1's
    // entry comes first of the three.
    EXPECT_EQ(order, (std::vector<std::string>{"Internet Explorer", ".Net Framework v2.0.50727",
                                               ".Net Framework v3.5", ".Net Framework v4",
                                               "Редактор 编辑器 <&>\"", "Office Update", "Office",
                                               "User App", "KB5005565"}));
}

TEST_F(InventoryTest, DotNetReleaseTableAndBadUserTree) {
    // Each case loads only a v4 Full Release, so the v4 record depends on that number alone. Per
    // this table, 528040 gives "4.8 or later", 528039 gives "4.7.2", 378389 gives "4.5", and
    // 378388 or a non-number gives no v4 record.
    struct Case {
        const char* release;
        const char* want;  // "" for no v4 record
    } cases[] = {{"528040", "4.8 or later"},
                 {"528039", "4.7.2"},
                 {"378389", "4.5"},
                 {"378388", ""},
                 {"x", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        Stage s;
        s.registry["DotNetFramework"] = RegistryNode(
            "multi", {},
            {RegistryNode(
                "NDP", {},
                {RegistryNode("v4", {}, {RegistryNode("Full", {{"Release", c.release}})})})});
        // None of the user tree's children has an Uninstall subtree of per-user keys. That is the
        // shape counted as a failed user tree, and the machine tree is still listed.
        s.registry["UserCurrentVersionUninstall"] = RegistryNode(
            "multi", {}, {RegistryNode("a", {}), RegistryNode("b", {}), RegistryNode("c", {})});
        s.registry["CurrentVersionUninstall"] = RegistryNode(
            "multi", {},
            {RegistryNode("Uninstall", {}, {RegistryNode("M", {{"DisplayName", "Machine App"}})})});
        Load(std::move(s));
        // Resetting target makes the score below depend only on this case's run.
        target = {};
        auto list = module->CollectSoftware();
        const auto* v4 = Find(list, ".Net Framework v4");
        // An empty want string means no v4 record is expected.
        if (*c.want) {
            ASSERT_TRUE(v4);
            EXPECT_EQ(v4->Version, c.want);
        } else {
            EXPECT_FALSE(v4);
        }
        EXPECT_TRUE(Find(list, "Machine App"));
        // The failed user tree and the sources that answered.
        EXPECT_EQ(Score(types::ScoreKeySoftwareList), "partial");
    }
}

TEST_F(InventoryTest, AppListFromTreeFiltersNamesAndProperties) {
    // The root node's name is a full registry path. Its entry is keyed by the last segment, "MySQL
    // AB", so with no filters the root and both children give three entries.
    NetRegistryData node =
        RegistryNode("HKLM\\SOFTWARE\\MySQL AB", {{"Location", "C:\\mysql"}},
                     {RegistryNode("MySQL Server 8.0", {{"Version", "8.0.36"}, {"location", "D:"}}),
                      RegistryNode("Other", {{"Version", "1"}})});
    windowsModule::AppList all;
    windowsModule::appListFromTree(node, nullptr, nullptr, all);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.at("MySQL AB").at("Location"), "C:\\mysql");

    windowsModule::AppList some;
    // The name filter keeps only the listed keys. The property filter matches "LOCATION" to
    // "location" ignoring case, keeps the spelling the node uses, and drops Version.
    std::vector<std::string> names = {"MySQL Server 8.0"};
    std::vector<std::string> props = {"LOCATION"};
    windowsModule::appListFromTree(node, &names, &props, some);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some.at("MySQL Server 8.0"),
              (std::map<std::string, std::string>{{"location", "D:"}}));
}

TEST_F(InventoryTest, ClusterMonitoringAndHosts) {
    Stage s;
    // The domain comes from Fqdn with the cluster name and its dot removed: "CL1.corp.example.com"
    // becomes "corp.example.com".
    s.wmi["MSCluster_Cluster"] = {{{"Name", "CL1"}, {"Fqdn", "CL1.corp.example.com"}}};
    // Node names are joined with commas in row order, giving "A,B,C".
    s.wmi["MSCluster_Node"] = {{{"Name", "A"}}, {{"Name", "B"}}, {{"Name", "C"}}};
    // Each disk name loses its leading index and blank ("1 D: E:" becomes "D: E:"), and the _Total
    // row is dropped, as it is for the network interfaces.
    s.wmi["Win32_PerfRawData_PerfDisk_PhysicalDisk"] = {
        {{"Name", "0 C:"}}, {{"Name", "1 D: E:"}}, {{"Name", "_Total"}}};
    s.wmi["Win32_PerfRawData_Tcpip_NetworkInterface"] = {{{"Name", "Intel[R] Ethernet"}},
                                                         {{"Name", "_Total"}}};
    // The hosts file text is kept verbatim, CRLF included, under the key "hosts".
    s.exec["HostsFile"] = "127.0.0.1 localhost\r\n::1 localhost";
    Load(std::move(s));

    // The cluster scores are written both to the returned target and to the rig's own target.
    auto cluster = module->GetClusterInformation();
    ASSERT_TRUE(cluster);
    EXPECT_EQ(cluster->Device.Type, "cluster");
    EXPECT_EQ(cluster->Device.Name, "CL1");
    EXPECT_EQ(cluster->Device.Domain, "corp.example.com");
    EXPECT_EQ(cluster->Device.DevicesInCluster, "A,B,C");
    EXPECT_EQ(Score(cluster->Target, types::ScoreKeyDeviceCluster), "ok");
    EXPECT_EQ(Score(cluster->Target, types::ScoreKeyDeviceDomain), "ok");
    EXPECT_EQ(Score(types::ScoreKeyDeviceCluster), "ok");

    auto info = module->CollectMonitoringInfo({});
    EXPECT_EQ(info.OSType, "windows");
    EXPECT_EQ(info.Disks, (std::vector<std::string>{"C:", "D: E:"}));
    EXPECT_EQ(info.NICs, (std::vector<std::string>{"Intel[R] Ethernet"}));

    types::Payload p;
    module->GetHosts(p);
    ASSERT_EQ(p.AppGeneric.size(), 1u);
    EXPECT_EQ(p.AppGeneric[0].Name, "Windows Hosts File");
    EXPECT_EQ(p.AppGeneric[0].TextConfigFiles.at("hosts"), "127.0.0.1 localhost\r\n::1 localhost");
    EXPECT_EQ(Score(types::ScoreKeyDeviceHostsList), "ok");
}

TEST_F(InventoryTest, ClusterDomainIsCaseSensitiveAndNoRowGivesNoPayload) {
    Stage s;
    // The name "cl1" does not match the start of "CL1.corp.example.com" because the comparison is
    // case-sensitive. The domain stays the whole FQDN, and the cluster score is "failed".
    s.wmi["MSCluster_Cluster"] = {{{"Name", "cl1"}, {"Fqdn", "CL1.corp.example.com"}}};
    Load(std::move(s));
    auto cluster = module->GetClusterInformation();
    ASSERT_TRUE(cluster);
    EXPECT_EQ(cluster->Device.Domain, "CL1.corp.example.com");
    EXPECT_EQ(Score(cluster->Target, types::ScoreKeyDeviceCluster), "failed");

    Stage none;
    // A class that answers with no rows gives no payload, and the score is "partial" rather than
    // "failed".
    none.wmi["MSCluster_Cluster"] = {};
    Load(std::move(none));
    target = {};
    EXPECT_FALSE(module->GetClusterInformation());
    EXPECT_EQ(Score(types::ScoreKeyDeviceCluster), "partial");
}

// A Hyper-V host with two guests, in the shapes of the v2 namespace.
TEST_F(InventoryTest, HyperVGuests) {
    // The guests' Name GUIDs are what join the rows of every other class to each guest.
    const std::string a = "4764334D-E001-4176-82EE-5594EC9B530E";
    const std::string b = "9E8D6B4A-2A2B-4C43-9A4E-1D1B2C3D4E5F";
    // Builds one Msvm_KvpExchangeDataItem instance as XML, with the given Name and Data, in the
    // form Hyper-V writes.
    auto kvp = [](const char* name, const char* data) {
        return std::string(
                   "<INSTANCE CLASSNAME=\"Msvm_KvpExchangeDataItem\"><PROPERTY NAME=\"Caption\" "
                   "PROPAGATED=\"true\" TYPE=\"string\"></PROPERTY><PROPERTY NAME=\"Data\" "
                   "TYPE=\"string\"><VALUE>") +
               data + "</VALUE></PROPERTY><PROPERTY NAME=\"Name\" TYPE=\"string\"><VALUE>" + name +
               "</VALUE></PROPERTY><PROPERTY NAME=\"Source\" TYPE=\"uint16\"><VALUE>2</VALUE>"
               "</PROPERTY></INSTANCE>";
    };
    // Builds a JSON array of strings, each escaped by json::Writer, which is the form
    // GuestIntrinsicExchangeItems takes here.
    auto jsonList = [](std::vector<std::string> items) {
        std::string out = "[";
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += ",";
            json::Writer w;
            w.String(items[i]);
            out += w.Take();
        }
        return out + "]";
    };
    // These rows go straight into the connector, not through Stage and Load. The "Hosting Computer
    // System" row is the host itself and does not become a guest.
    auto& c = connector->classes;
    // EnabledState 2 gives InService "yes" and 3 gives "no"; the second guest is the powered-off
    // one.
    c["Msvm_ComputerSystem"] = {{{"Caption", "Hosting Computer System"},
                                 {"Name", "HV01"},
                                 {"ElementName", "HV01"},
                                 {"EnabledState", "2"}},
                                {{"Caption", "Virtual Machine"},
                                 {"Name", a},
                                 {"ElementName", "web01"},
                                 {"EnabledState", "2"}},
                                {{"Caption", "Virtual Machine"},
                                 {"Name", b},
                                 {"ElementName", "db01"},
                                 {"EnabledState", "3"}}};
    // db01 has only a summary row, so its core count, 2, comes from there.
    c["Msvm_SummaryInformation"] = {{{"Name", a}, {"NumberOfProcessors", "4"}},
                                    {{"Name", b}, {"NumberOfProcessors", "2"}}};
    // Settings rows are tied to a guest by the GUID after "Microsoft:" in InstanceID. Only web01
    // has them, so db01's memory is "partial" and its UUID "failed".
    c["Msvm_ProcessorSettingData"] = {
        {{"InstanceID", "Microsoft:" + a + "\\b637f346-6a0e-4dec-af52-bd70cb80a21d\\0"},
         {"VirtualQuantity", "4"}}};
    c["Msvm_MemorySettingData"] = {
        {{"InstanceID", "Microsoft:" + a + "\\4764334d-e001-4176-82ee-5594ec9b530e"},
         {"VirtualQuantity", "4096"}}};
    c["Msvm_SyntheticEthernetPortSettingData"] = {
        {{"InstanceID", "Microsoft:" + a + "\\C3F5B6A1-0A2B-4C5D-8E9F-001122334455"},
         {"Address", "00155D010203"}}};
    c["Msvm_Processor"] = {{{"SystemName", a}, {"MaxClockSpeed", "2400"}}};
    // Each disk is 2097152 blocks × 512 bytes = 1073741824 bytes, or 1 GiB, so two disks give
    // HddCount 2 and HddSize 2.0.
    c["Msvm_LogicalDisk"] = {
        {{"SystemName", a}, {"NumberOfBlocks", "2097152"}, {"BlockSize", "512"}},
        {{"SystemName", a}, {"NumberOfBlocks", "2097152"}, {"BlockSize", "512"}}};
    c["Msvm_GuestNetworkAdapterConfiguration"] = {
        {{"InstanceID", "Microsoft:GuestNetwork\\" + a + "\\C3F5B6A1"},
         {"IPAddresses", R"(["10.0.0.7","fe80::1"])"}}};
    // The last two strings are an item with an OSName and no Data, and a DOCTYPE that the reader
    // refuses. Neither stops the good items, and OS keeps the Data of the first OSName item.
    c["Msvm_KvpExchangeComponent"] = {
        {{"SystemName", a},
         {"GuestIntrinsicExchangeItems",
          jsonList({kvp("OSName", "Windows Server 2019 Datacenter"), kvp("OSVersion", "10.0.17763"),
                    kvp("OSArchitecture", "64-bit"), kvp("NetworkAddressIPv4", "10.0.0.7"),
                    kvp("FullyQualifiedDomainName", "web01.corp.example.com"),
                    "<INSTANCE><PROPERTY NAME=\"Name\"><VALUE>OSName</VALUE></PROPERTY></INSTANCE>",
                    "<!DOCTYPE x [<!ENTITY e \"boom\">]><INSTANCE/>"})}}};
    // The braced BIOSGUID becomes the UUID with its first three groups byte-reversed and
    // lowercased, as the next test sets out.
    c["Msvm_VirtualSystemSettingData"] = {
        {{"InstanceID", "Microsoft:" + a}, {"BIOSGUID", "{01234567-89AB-CDEF-0123-456789ABCDEF}"}}};

    types::Device host;
    host.OSVersionNumber = "10.0.17763";
    auto guests = module->CollectContainersInformation(host);
    ASSERT_EQ(guests.size(), 2u);
    const types::Device& g = guests[0]->Device;
    EXPECT_EQ(g.Name, "web01");
    EXPECT_EQ(g.VMManagerIntID, a);
    EXPECT_EQ(g.Type, "virtual");
    EXPECT_EQ(g.VirtualSubtype, "hyper-v");
    EXPECT_EQ(g.InService, "yes");
    EXPECT_EQ(g.UUID, "67452301-ab89-efcd-0123-456789ABCDEF");
    EXPECT_EQ(g.CPUCore, 4);
    EXPECT_EQ(g.Memory, 4096);
    EXPECT_EQ(g.CPUPower, 2400);
    EXPECT_EQ(g.HddCount, 2);
    EXPECT_DOUBLE_EQ(g.HddSize, 2.0);
    EXPECT_EQ(g.OS, "Windows Server 2019 Datacenter");
    EXPECT_EQ(g.OSVersionNumber, "10.0.17763");
    EXPECT_EQ(g.OSType, 2);
    EXPECT_EQ(g.Aliases, std::vector<std::string>{"web01.corp.example.com"});
    ASSERT_EQ(guests[0]->Macs.size(), 1u);
    EXPECT_EQ(guests[0]->Macs[0].Address, "00155D010203");
    ASSERT_EQ(guests[0]->IPs.size(), 3u);  // two adapter addresses, one from the items
    // A later summary row of the other guest does not undo this guest's.
    EXPECT_EQ(Score(guests[0]->Target, types::ScoreKeyDeviceCpucount), "ok");
    EXPECT_EQ(Score(guests[0]->Target, types::ScoreKeyDeviceUuid), "ok");

    const types::Device& off = guests[1]->Device;
    EXPECT_EQ(off.Name, "db01");
    EXPECT_EQ(off.InService, "no");
    EXPECT_EQ(off.CPUCore, 2);
    EXPECT_TRUE(off.UUID.empty());
    EXPECT_EQ(Score(guests[1]->Target, types::ScoreKeyDeviceUuid), "failed");
    EXPECT_EQ(Score(guests[1]->Target, types::ScoreKeyDeviceMemory), "partial");
    EXPECT_EQ(Score(types::ScoreKeyContainersHypervList), "ok");

    // With powered-off guests ignored, db01 (EnabledState 3) is left out.
    settings.Ignore.IgnorePoweredOffVMS = true;
    EXPECT_EQ(module->CollectContainersInformation(host).size(), 1u);

    // With no classes, every query fails, so no guests come back and the list score is "failed".
    connector->classes.clear();
    target = {};
    EXPECT_TRUE(module->CollectContainersInformation(host).empty());
    EXPECT_EQ(Score(types::ScoreKeyContainersHypervList), "failed");
}

TEST(HyperV, BiosGuidForms) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"01234567-89ab-cdef-0123-456789abcdef", "67452301-ab89-efcd-0123-456789abcdef"},
        // Blank groups and blanks around groups go; the first five stay.
        {"{01234567- 89AB --CDEF-0123-456789ABCDEF-77}", "67452301-ab89-efcd-0123-456789ABCDEF"},
        // Fewer groups: those there are turned.
        {"{01234567-89AB}", "67452301-ab89"},
        // A group that is not hexadecimal comes out empty.
        {"0123456Z-89AB-CDEF-0123-456789ABCDEF", "-ab89-efcd-0123-456789ABCDEF"},
        {"{}", ""},
        {"", ""},
    };
    // Streaming c.in names the failing input in the test output.
    for (const Case& c : cases) EXPECT_EQ(HyperVBiosUUID(c.in), c.want) << c.in;
}

TEST(HyperV, BiosGuidAndKvpReader) {
    EXPECT_EQ(HyperVBiosUUID("{01234567-89AB-CDEF-0123-456789ABCDEF}"),
              "67452301-ab89-efcd-0123-456789ABCDEF");
    // This shows that predefined entities, hex character references and CDATA are decoded:
    // "&lt;b&gt;" becomes "<b>", "&#x41;" becomes "A", and the CDATA content "<raw>" is kept as
    // raw text.
    auto item = ParseKec(
        "<?xml version=\"1.0\"?><INSTANCE><PROPERTY NAME=\"Data\" TYPE=\"string\">"
        "<VALUE>a &lt;b&gt; &amp; &#x41;<![CDATA[<raw>]]></VALUE></PROPERTY></INSTANCE>");
    ASSERT_TRUE(item.ok());
    ASSERT_EQ(item->Properties.size(), 1u);
    EXPECT_EQ(item->Properties[0].Value, "a <b> & A<raw>");
    // A DOCTYPE with an entity declaration is refused outright, and so is a reference to an entity
    // that is never declared.
    EXPECT_FALSE(ParseKec("<!DOCTYPE x [<!ENTITY e \"y\">]><I>&e;</I>").ok());
    EXPECT_FALSE(ParseKec("<I><PROPERTY NAME=\"Name\"><VALUE>&e;</VALUE></PROPERTY></I>").ok());
    // The input stops in the middle of a tag. The result is not ok, yet value() still holds the
    // property read before the cut.
    auto cut = ParseKec("<I><PROPERTY NAME=\"Name\"><VALUE>x</VALUE></PROPERTY><PROPERTY");
    EXPECT_FALSE(cut.ok());
    EXPECT_EQ(cut.value().Properties.size(), 1u);
    // A run of 100 '<' characters is refused.
    EXPECT_FALSE(ParseKec(std::string(100, '<')).ok());
    // A reference to U+0000 or to a surrogate is refused; the property read
    // before it stays.
    for (const char* ref : {"&#0;", "&#x0;", "&#xD800;", "&#56319;", "&#xDFFF;"}) {
        // The Data value "a" is read before the bad reference and kept, so the property count is 2
        // even though the parse failed.
        auto bad = ParseKec(std::string("<I><PROPERTY NAME=\"Name\"><VALUE>x</VALUE></PROPERTY>"
                                        "<PROPERTY NAME=\"Data\"><VALUE>a") +
                            ref + "</VALUE></PROPERTY></I>");
        EXPECT_FALSE(bad.ok()) << ref;
        ASSERT_EQ(bad.value().Properties.size(), 2u) << ref;
        EXPECT_EQ(bad.value().Properties[0].Value, "x") << ref;
        EXPECT_EQ(bad.value().Properties[1].Value, "a") << ref;
    }
    // What Hyper-V writes: attributes in both quotes, blanks, an empty property.
    auto real = ParseKec(
        "<INSTANCE CLASSNAME='Msvm_KvpExchangeDataItem'>\r\n"
        "  <PROPERTY NAME=\"Caption\" PROPAGATED=\"true\" TYPE=\"string\"></PROPERTY>\r\n"
        "  <PROPERTY NAME='Data' TYPE='string'><VALUE>Windows Server 2019 &#x2014; "
        "\xC3\xA9</VALUE></PROPERTY>\r\n"
        "  <PROPERTY NAME=\"Name\" TYPE=\"string\"><VALUE>OSName</VALUE></PROPERTY>\r\n"
        "</INSTANCE>\r\n");
    ASSERT_TRUE(real.ok()) << real.error().Text();
    ASSERT_EQ(real->Properties.size(), 3u);
    EXPECT_EQ(real->Properties[0].Name, "Caption");
    EXPECT_EQ(real->Properties[0].Value, "");
    EXPECT_EQ(real->Properties[1].Type, "string");
    EXPECT_EQ(real->Properties[1].Value, "Windows Server 2019 \xE2\x80\x94 \xC3\xA9");
    EXPECT_EQ(real->Properties[2].Value, "OSName");
}

TEST(ComponentFiles, PatternsSniffingAndDirectories) {
    struct Case {
        const char* pattern;
        const char* name;
        int want;  // 1 match, 0 no match, -1 malformed
    } cases[] = {{"*.conf", "site.conf", 1},
                 {"*.conf", "site.xml", 0},
                 {"", "x", 0},
                 {"s?te.*", "site.conf", 1},
                 {"[a-c]*", "bob", 1},
                 {"[^a-c]*", "bob", 0},
                 {"[", "x", -1},
                 {"a]", "a]", -1},
                 {"*", "a\\b", 0}};
    for (const Case& c : cases) {
        auto got = MatchFileName(c.pattern, c.name);
        if (c.want < 0) {
            EXPECT_FALSE(got.ok()) << c.pattern;
        } else {
            ASSERT_TRUE(got.ok()) << c.pattern;
            EXPECT_EQ(got.value(), c.want == 1) << c.pattern << " " << c.name;
        }
    }
    // Text with CRLF or LF, and UTF-8 text that starts with a BOM, count as plain text. Bytes
    // holding a NUL, and XML or HTML (even after leading blanks), do not.
    EXPECT_TRUE(SniffsAsPlainText("key=value\r\nother=1\n"));
    EXPECT_TRUE(SniffsAsPlainText("\xEF\xBB\xBFключ=значение"));
    EXPECT_FALSE(SniffsAsPlainText(std::string("MZ\x90\x00\x03", 5)));
    EXPECT_FALSE(SniffsAsPlainText("  <?xml version=\"1.0\"?><a/>"));
    EXPECT_FALSE(SniffsAsPlainText("<html><body>"));

    std::string volume;
    // ".." is resolved, the trailing separator removed, and the drive "C:" returned through
    // volume; forward slashes, doubled separators and a final "." are cleaned the same way.
    EXPECT_EQ(CleanComponentDirectory("C:\\app\\..\\Program Files\\", volume), "C:\\Program Files");
    EXPECT_EQ(volume, "C:");
    EXPECT_EQ(CleanComponentDirectory("C:/app//conf/.", volume), "C:\\app\\conf");
    // The check takes the path without its drive and ignores case. The whole Windows subtree is
    // refused, but Program Files only as itself, so a folder below it is allowed.
    EXPECT_TRUE(IsRefusedComponentFolder("windows"));
    EXPECT_TRUE(IsRefusedComponentFolder("Windows\\System32\\config"));
    EXPECT_TRUE(IsRefusedComponentFolder("Program Files"));
    EXPECT_FALSE(IsRefusedComponentFolder("Program Files\\Apache\\conf"));
    EXPECT_FALSE(IsRefusedComponentFolder("app"));

    // Listed lines lose the directory whatever its letter case.
    const std::pair<const char*, const char*> names[] = {
        {"C:\\App\\Conf\\site.conf", "Conf\\site.conf"},
        {"c:\\app\\site.conf", "site.conf"},
        {"site.conf", "site.conf"},
        {"D:\\other\\site.conf", "D:\\other\\site.conf"},
    };
    for (const auto& [line, want] : names) EXPECT_EQ(ComponentFileName(line, "C:\\app"), want);
}

TEST_F(InventoryTest, ComponentFilesThroughCmd) {
    const std::string dir = "C:\\app";
    // Every command starts with a change into the quoted directory. The bare change, with no
    // output, is staged as well.
    const std::string cd = "cd /d \"C:\\app\"";
    auto& out = connector->outputs;
    out[cd] = "";
    // With recursion on, the listing uses /s and gives full paths. read.me fails the pattern, and
    // logo.conf matches but its GIF bytes fail the plain-text check, so it is not kept.
    out[cd + " & dir /b /a-d /s"] =
        "C:\\app\\site.conf\r\nC:\\app\\conf\\db.conf\r\nC:\\app\\logo.conf\r\nC:\\app\\read.me";
    out[cd + " & type \"C:\\app\\site.conf\""] = "port=80";
    out[cd + " & type \"C:\\app\\conf\\db.conf\""] = "user=sa";
    out[cd + " & type \"C:\\app\\logo.conf\""] = std::string("GIF89a\x01\x00", 8);
    types::AppCompCfgData data;
    module->GetAppCompCfgs("*.conf", dir, true, data);
    // Keys are relative to the directory, so the file in the subfolder keeps "conf\\" in front.
    EXPECT_EQ(data.TextConfigFiles,
              (types::ConfigFileMap{{"site.conf", "port=80"}, {"conf\\db.conf", "user=sa"}}));

    // Refused directories never reach cmd.
    for (const char* refused : {"C:\\", "C:\\Windows", "c:\\windows\\system32",
                                "C:\\app\\..\\Program Files", "C:\\a\"b", "C:\\%windir%"}) {
        SCOPED_TRACE(refused);
        connector->commands.clear();
        target = {};
        types::AppCompCfgData none;
        module->GetAppCompCfgs("", refused, false, none);
        EXPECT_TRUE(connector->commands.empty());
        EXPECT_TRUE(none.TextConfigFiles.empty());
        EXPECT_EQ(Score(types::ScoreKeyDeviceAppcompCfgList),
                  std::string(refused) == "C:\\" ? "<none>" : "partial");
    }

    // A malformed pattern ends the listing with "partial".
    target = {};
    types::AppCompCfgData bad;
    // A malformed pattern is found only after the listing, so nothing is read.
    module->GetAppCompCfgs("[", dir, true, bad);
    EXPECT_TRUE(bad.TextConfigFiles.empty());
    EXPECT_EQ(Score(types::ScoreKeyDeviceAppcompCfgList), "partial");
}

// cmd expands %...% even inside quotes, so a component file or folder whose
// name holds a percent sign (a legal name) is never given to it: each one is
// named in a warning, and the read, "ok" so far, is "partial".
TEST_F(InventoryTest, ComponentNamesWithAPercentSignAreNamedAndScored) {
    // The logger writes synchronously to a single file, so appcomp.log is complete once EndLogger
    // returns and can be searched.
    const std::string logDir = testsupport::ScratchDir("appcomp_percent");
    nvxlogger::Options opt;
    opt.synchronous = true;
    opt.unifiedLogFile = true;
    settings.Logger = nvxlogger::NvxLogger::NewLogger(logDir, "appcomp", opt);
    ASSERT_TRUE(settings.Logger) << "set-up: the logger";
    // The module is made again so that it is built with the new logger.
    Make();
    module->payload = std::make_shared<types::Payload>();
    const std::string cd = "cd /d \"C:\\app\"";
    connector->outputs[cd] = "";
    // Without recursion the listing has no /s and gives bare names. 100%done.conf matches the
    // pattern but is never typed; only site.conf is read.
    connector->outputs[cd + " & dir /b /a-d"] = "site.conf\r\n100%done.conf\r\nread.me";
    connector->outputs[cd + " & type \"site.conf\""] = "port=80";
    // The second directory itself holds a percent sign, so nothing at all is read from it.
    const struct {
        const char* directory;
        types::ConfigFileMap want;
        const char* named;  // the name the warning gives
    } cases[] = {
        {"C:\\app", {{"site.conf", "port=80"}}, "AppCompCfg file 100%done.conf not read"},
        {"C:\\app\\100%", {}, "AppCompCfg directory C:\\app\\100% not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        target = {};
        connector->commands.clear();
        // The third-level driver merges "ok" before the components are read.
        module->AddScore(false, types::DiscoveryScoreOK, {types::ScoreKeyDeviceAppcompCfgList});
        types::AppCompCfgData data;
        module->GetAppCompCfgs("*.conf", c.directory, false, data);
        EXPECT_EQ(data.TextConfigFiles, c.want);
        EXPECT_EQ(Score(types::ScoreKeyDeviceAppcompCfgList), "partial");
        // No command that reached the connector may contain a percent sign.
        for (const std::string& command : connector->commands)
            EXPECT_EQ(command.find('%'), std::string::npos) << command;
    }
    settings.Logger->EndLogger();
    // The log is read after EndLogger so that every warning has been written.
    const std::string log = testsupport::ReadFile(logDir + "/appcomp.log");
    for (const auto& c : cases) {
        const size_t at = log.find(c.named);
        ASSERT_NE(at, std::string::npos) << log;
        // The line is cut from just after the previous newline to the next one. When the warning
        // is on the first line, rfind gives npos and +1 wraps to 0; when it is on the last line,
        // substr stops at the end of the text.
        const std::string line =
            log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at) - 1);
        EXPECT_NE(line.find("[WARNING]"), std::string::npos) << line;
        EXPECT_NE(line.find("percent sign"), std::string::npos) << line;
    }
    // A percent sign is reported as its own warning, not as the quote refusal.
    EXPECT_EQ(log.find("quotes in the appcomp cfg directory"), std::string::npos) << log;
}

}  // namespace
}  // namespace quillet::windows
