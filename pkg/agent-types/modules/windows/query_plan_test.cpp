/*
 * Checks the request plans built by BaseRequests and DetailRequests: which keys appear, in what
 * order, and under which settings switches. It also checks the exact query, command and registry
 * shapes the connector passes on. Keys reduces a plan to its key sequence and Item fetches one
 * typed request by key, so each test can compare a whole list or inspect one entry. AllOn builds
 * settings with every switch these plans read set to true. The Gating test starts from
 * default-constructed Settings, which turn every request off except Win32_ComputerSystem.
 */
#include "pkg/agent-types/modules/windows/query_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <variant>

#include "pkg/agent-types/settings/settings.h"

namespace quillet::windows {
namespace {

// Keeps list order, so one vector equality checks both which requests are present and their
// sequence.
std::vector<std::string> Keys(const std::vector<windata::Request>& list) {
    std::vector<std::string> keys;
    for (const auto& r : list) keys.push_back(windata::KeyOf(r));
    return keys;
}

// Returns the first request with that key. std::get throws bad_variant_access if that request
// holds another alternative than shared_ptr<T>, and out_of_range is thrown when no key matches, so
// a wrong expectation fails the test instead of reading a wrong object.
template <class T>
const T& Item(const std::vector<windata::Request>& list, const std::string& key) {
    for (const auto& r : list) {
        if (windata::KeyOf(r) == key) return *std::get<std::shared_ptr<T>>(r);
    }
    throw std::out_of_range(key);
}

// GetServicePortsOnly is left at its default here, which is why Win32_Share is in the full detail
// list below; Gating shows that turning it on drops Win32_Share.
settings::Settings AllOn() {
    settings::Settings s;
    auto& ge = s.GetElements;
    ge.CPUInfo = ge.GPUInfo = ge.OSDetails = ge.SerialInfo = ge.BiosInfo = ge.PartsInfo = true;
    ge.HddInfo = ge.HbaInfo = ge.MountPointsInfo = ge.NetworkInfo = ge.SoftwareInfo = true;
    ge.ServicesInfo = ge.ServicePortsInfo = ge.ApplicationComponentsInfo = true;
    ge.DiscoverSchedules = ge.DiscoverUDP = ge.ClusterInfo = ge.VirtualMachines = true;
    ge.TpmInfo = ge.OtherData = true;
    s.DiscoveryOptions.CaptureHostFiles = s.DiscoveryOptions.DiscoverLastLogin = true;
    s.VServerTask.EnableResourcesMonitoring = true;
    return s;
}

// Both lists are compared whole, so adding, removing or reordering any request in either plan
// means updating these expectations.
TEST(QueryPlan, EverySwitchOnGivesEveryRowInOrder) {
    settings::Settings s = AllOn();
    EXPECT_EQ(Keys(BaseRequests(s)),
              (std::vector<std::string>{"Win32_ComputerSystem", "Win32_ComputerSystemProduct",
                                        "Win32_BIOS"}));
    std::vector<std::string> want = {"Win32_OperatingSystem",
                                     "CurrentVersion",
                                     "Win32_Processor",
                                     "MSFT_NetIPAddress",
                                     "Win32_IP4RouteTable",
                                     "Win32_NetworkAdapter",
                                     "Win32_NetworkAdapterConfiguration",
                                     "MSFT_NetImPlatAdapter",
                                     "Win32_Volume",
                                     "Win32_LogicalDisk",
                                     "Win32_MappedLogicalDisk",
                                     "Win32_EncryptableVolume",
                                     "Win32_Tpm",
                                     "Win32_PhysicalMemory",
                                     "Win32_PnPEntity",
                                     "Win32_DiskDrive",
                                     "MSFC_FibrePortHBAAttributes",
                                     "MSFC_FCAdapterHBAAttributes",
                                     "Win32_VideoController",
                                     "NvidiaSmi",
                                     "NvidiaSmiDirectPath",
                                     "MSCluster_Cluster",
                                     "MSCluster_Node",
                                     "CurrentVersionUninstall",
                                     "UserCurrentVersionUninstall",
                                     "InternetExplorer",
                                     "DotNetFramework",
                                     "Win32_QuickFixEngineering",
                                     "Win32_Service",
                                     "Win32_Process",
                                     "ScheduledTasks",
                                     "ScheduledTasksCsv",
                                     "Win32_Share",
                                     "MSFT_NetTCPConnection",
                                     "NetStat",
                                     "NetStatUDP",
                                     "NetStatUDPv6",
                                     "SoftwareTop",
                                     "Win32_PerfRawData_PerfDisk_PhysicalDisk",
                                     "Win32_PerfRawData_Tcpip_NetworkInterface",
                                     "HostsFile",
                                     "Win32_UserProfile",
                                     "Win32_UserAccount",
                                     "SidToUsers",
                                     "SqlServerInstances",
                                     "SqlServer"};
    // With sidLookup false the account-map request SidToUsers stays in, as the expected list
    // shows.
    auto detail = DetailRequests(s, false);
    EXPECT_EQ(Keys(detail), want);

    // A connector that resolves identifiers itself needs no account map.
    auto withLookup = Keys(DetailRequests(s, true));
    // Only the absence of SidToUsers is checked; the rest of the list with lookup on is not
    // compared.
    EXPECT_EQ(std::count(withLookup.begin(), withLookup.end(), "SidToUsers"), 0);
}

// The requests as the connector hands them on: the query and command texts
// that run on the machine, the links between requests, and what the classes
// outside the default namespace and the registry reads need. (That the planned
// columns are enough for the readers is shown by the part readers' tests.)
TEST(QueryPlan, RequestsAsTheMachineGetsThem) {
    // All switches on and no SID lookup, so every request checked below, including SidToUsers, is
    // present.
    const auto d = DetailRequests(AllOn(), false);
    // Only PCI devices are read.
    EXPECT_EQ(Item<windata::WMIQuery>(d, "Win32_PnPEntity").GenerateQuery(),
              R"(select * from Win32_PnPEntity  where  PNPDeviceID like 'PCI\\%' OR )"
              R"(DeviceID like 'PCI\\%'  )");

    // Every command line can be built; the program and the file named by path.
    for (const windata::Request& r : d) {
        // Only WinExec requests carry a command line; a failure reports the key of the request
        // that could not be built.
        if (const auto* exec = std::get_if<std::shared_ptr<windata::WinExec>>(&r)) {
            EXPECT_TRUE((*exec)->GenerateCommand().ok()) << (*exec)->Key;
        }
    }
    // This variant runs nvidia-smi by its full path under %ProgramFiles%, quoted because the path
    // has spaces, and is marked NonSystem.
    const auto& smi = Item<windata::WinExec>(d, "NvidiaSmiDirectPath");
    EXPECT_EQ(smi.GenerateCommand().value(),
              R"("%ProgramFiles%\NVIDIA Corporation\NVSMI\nvidia-smi.exe" )"
              R"(--query-gpu=name,driver_version,memory.total,uuid --format=csv,noheader)");
    EXPECT_TRUE(smi.NonSystem);
    EXPECT_EQ(Item<windata::WinExec>(d, "HostsFile").GenerateCommand().value(),
              R"(type "%windir%\\system32\\drivers\\etc\\hosts")");
    // SidToUsers is a WinExec with no command text and no arguments, so its key alone says what is
    // asked.
    const auto& sid = Item<windata::WinExec>(d, "SidToUsers");
    EXPECT_TRUE(sid.Command.empty());
    EXPECT_TRUE(sid.Args.empty());

    // A request that gives way to another names one of the same list that
    // answers to that name: the netstat commands run only where the
    // connection table cannot be read.
    std::set<std::string> linkable;
    // std::visit works on every alternative because each shared_ptr type exposes LinkedKey and
    // LinkedIgnore; empty keys are skipped.
    for (const windata::Request& r : d) {
        const std::string key = std::visit([](const auto& p) { return p->LinkedKey; }, r);
        if (!key.empty()) linkable.insert(key);
    }
    for (const windata::Request& r : d) {
        const std::string ignore = std::visit([](const auto& p) { return p->LinkedIgnore; }, r);
        // A std::set count is 0 or 1, so this asserts that every non-empty LinkedIgnore names some
        // LinkedKey offered within the same list.
        if (!ignore.empty()) {
            EXPECT_EQ(linkable.count(ignore), 1u) << windata::KeyOf(r);
        }
    }
    EXPECT_EQ(Item<windata::WinExec>(d, "NetStat").LinkedIgnore, "MSFT_NetTCPConnection");
    // The fallbacks chain: NetStat gives way to MSFT_NetTCPConnection, and NetStatUDPv6 in turn
    // gives way to NetStat.
    EXPECT_EQ(Item<windata::WinExec>(d, "NetStatUDPv6").LinkedIgnore, "NetStat");

    // Namespaces are written relative, without the root prefix; this class also needs
    // PacketPrivacy authentication and two per-instance method calls, the second stored under the
    // ProtectionStatus column.
    const auto& vol = Item<windata::WMIQuery>(d, "Win32_EncryptableVolume");
    EXPECT_EQ(vol.Namespace, "cimv2\\Security\\MicrosoftVolumeEncryption");
    EXPECT_EQ(vol.AuthenticationLevel, "PacketPrivacy");
    ASSERT_EQ(vol.Methods.size(), 2u);
    EXPECT_EQ(vol.Methods[1].MethodName, "GetProtectionStatus");
    EXPECT_EQ(vol.Methods[1].Column, "ProtectionStatus");
    const auto& tpm = Item<windata::WMIQuery>(d, "Win32_Tpm");
    EXPECT_EQ(tpm.Namespace, "cimv2\\Security\\MicrosoftTpm");
    ASSERT_EQ(tpm.Methods.size(), 2u);
    EXPECT_EQ(tpm.Methods[0].MethodName, "IsActivated");
    // PortWWN is read through a PowerShell calculated property that joins the array attribute with
    // spaces.
    const auto& fc = Item<windata::WMIQuery>(d, "MSFC_FibrePortHBAAttributes");
    EXPECT_EQ(fc.Namespace, "WMI");
    EXPECT_EQ(fc.Expressions.at("PortWWN"),
              "@{Name='PortWWN';Expression={$_.attributes.PortWWN -join ' '}}");
    // The local read loads the port attributes object with these properties.
    EXPECT_EQ(fc.Maps.at("Attributes"),
              (std::vector<std::string>{"PortState", "PortType", "PortSpeed", "PortWWN"}));

    // The uninstall list is read under every user hive matched by HKU\\*, two levels deep.
    const auto& users = Item<windata::RegistryRequest>(d, "UserCurrentVersionUninstall");
    EXPECT_EQ(users.Command, "HKU\\*\\software\\%sMicrosoft\\Windows\\CurrentVersion\\Uninstall");
    EXPECT_EQ(users.Depth, 2);
    // One level below the NDP keys, so that the "Full" key of v4 is in the tree.
    EXPECT_EQ(Item<windata::RegistryRequest>(d, "DotNetFramework").Depth, 1);
    // SoftwareTop asks for the single property name "None", while SqlServerInstances asks for no
    // property list at all.
    EXPECT_EQ(Item<windata::RegistryRequest>(d, "SoftwareTop").Properties,
              std::vector<std::string>{"None"});
    EXPECT_TRUE(Item<windata::RegistryRequest>(d, "SqlServerInstances").Properties.empty());
    EXPECT_EQ(Item<windata::RegistryRequest>(d, "SqlServer").Depth, 3);
}

// Settings left at their defaults keep only Win32_ComputerSystem in the base list and nothing in
// the detail list.
TEST(QueryPlan, Gating) {
    settings::Settings none;
    EXPECT_EQ(Keys(BaseRequests(none)), std::vector<std::string>{"Win32_ComputerSystem"});
    EXPECT_TRUE(DetailRequests(none, false).empty());

    settings::Settings bios;
    bios.GetElements.BiosInfo = true;
    EXPECT_EQ(Keys(BaseRequests(bios)),
              (std::vector<std::string>{"Win32_ComputerSystem", "Win32_BIOS"}));

    // VirtualMachines alone brings just the operating-system and CurrentVersion requests.
    settings::Settings vms;
    vms.GetElements.VirtualMachines = true;
    EXPECT_EQ(Keys(DetailRequests(vms, false)),
              (std::vector<std::string>{"Win32_OperatingSystem", "CurrentVersion"}));

    // With ports and UDP on but nothing else, none of the connection or netstat requests appear;
    // GetServicePortsOnly then removes Win32_Share.
    settings::Settings ports;
    ports.GetElements.ServicePortsInfo = true;
    ports.GetElements.DiscoverUDP = true;
    EXPECT_EQ(Keys(DetailRequests(ports, false)),
              (std::vector<std::string>{"Win32_Service", "Win32_Process", "Win32_Share"}));
    ports.VServerTask.GetServicePortsOnly = true;
    EXPECT_EQ(Keys(DetailRequests(ports, false)),
              (std::vector<std::string>{"Win32_Service", "Win32_Process"}));

    // GPUInfo and HddInfo alone give an empty detail list, so their requests depend on other
    // switches as well.
    settings::Settings gpu;
    gpu.GetElements.GPUInfo = true;
    gpu.GetElements.HddInfo = true;
    EXPECT_TRUE(DetailRequests(gpu, false).empty());

    // The account query's condition is switched wholesale by DiscoverLastLogin; the expected
    // strings keep their leading and trailing spaces, so the exact text is asserted.
    settings::Settings other;
    other.GetElements.OtherData = true;
    auto d = DetailRequests(other, false);
    EXPECT_EQ(Keys(d), std::vector<std::string>{"Win32_UserAccount"});
    EXPECT_EQ(Item<windata::WMIQuery>(d, "Win32_UserAccount").Condition,
              " SID like 'S-1-5-21-%' AND SID like '%-500' AND LocalAccount = true ");
    other.DiscoveryOptions.DiscoverLastLogin = true;
    d = DetailRequests(other, false);
    EXPECT_EQ(Item<windata::WMIQuery>(d, "Win32_UserAccount").Condition,
              " NOT SID = 'S-1-5-18' AND NOT SID = 'S-1-5-19' AND NOT SID = 'S-1-5-20' ");
}

}  // namespace
}  // namespace quillet::windows
