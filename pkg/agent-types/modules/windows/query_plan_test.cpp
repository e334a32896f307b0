#include "pkg/agent-types/modules/windows/query_plan.h"

#include <gtest/gtest.h>

#include "pkg/agent-types/settings/settings.h"

namespace quillet::windows {
namespace {

std::vector<std::string> Keys(const std::vector<windata::Request>& list) {
    std::vector<std::string> keys;
    for (const auto& r : list) keys.push_back(windata::KeyOf(r));
    return keys;
}

template <class T>
const T& Item(const std::vector<windata::Request>& list, const std::string& key) {
    for (const auto& r : list) {
        if (windata::KeyOf(r) == key) return *std::get<std::shared_ptr<T>>(r);
    }
    throw std::out_of_range(key);
}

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
    auto detail = DetailRequests(s, false);
    EXPECT_EQ(Keys(detail), want);

    // A connector that resolves identifiers itself needs no account map.
    auto withLookup = Keys(DetailRequests(s, true));
    EXPECT_EQ(std::count(withLookup.begin(), withLookup.end(), "SidToUsers"), 0);
}

TEST(QueryPlan, RowContentsAsDeclared) {
    auto d = DetailRequests(AllOn(), false);
    const auto& pnp = Item<windata::WMIQuery>(d, "Win32_PnPEntity");
    EXPECT_EQ(pnp.Table, "Win32_PnPEntity");
    EXPECT_EQ(pnp.Condition, " PNPDeviceID like 'PCI\\\\%' OR DeviceID like 'PCI\\\\%' ");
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
    EXPECT_EQ(Item<windata::WMIQuery>(d, "Win32_Processor").Columns.size(), 20u);
    EXPECT_EQ(Item<windata::WMIQuery>(d, "Win32_PhysicalMemory").Columns.size(), 18u);
    const auto& fc = Item<windata::WMIQuery>(d, "MSFC_FibrePortHBAAttributes");
    EXPECT_EQ(fc.Namespace, "WMI");
    EXPECT_EQ(fc.Expressions.at("PortWWN"),
              "@{Name='PortWWN';Expression={$_.attributes.PortWWN -join ' '}}");
    // The local read loads the port attributes object with these properties.
    EXPECT_EQ(fc.Maps.at("Attributes"),
              (std::vector<std::string>{"PortState", "PortType", "PortSpeed", "PortWWN"}));
    const auto& smi = Item<windata::WinExec>(d, "NvidiaSmiDirectPath");
    EXPECT_EQ(smi.Command, "\"%ProgramFiles%\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe\"");
    ASSERT_EQ(smi.Args.size(), 1u);
    EXPECT_EQ(smi.Args[0].text(),
              "--query-gpu=name,driver_version,memory.total,uuid --format=csv,noheader");
    EXPECT_TRUE(smi.NonSystem);
    EXPECT_EQ(smi.LinkedKey, "NvidiaSmiDirectPath");
    const auto& netstat = Item<windata::WinExec>(d, "NetStat");
    EXPECT_EQ(netstat.LinkedKey, "NetStat");
    EXPECT_EQ(netstat.LinkedIgnore, "MSFT_NetTCPConnection");
    EXPECT_EQ(Item<windata::WinExec>(d, "NetStatUDPv6").LinkedIgnore, "NetStat");
    EXPECT_EQ(Item<windata::WMIQuery>(d, "MSFT_NetTCPConnection").LinkedKey,
              "MSFT_NetTCPConnection");
    const auto& hosts = Item<windata::WinExec>(d, "HostsFile");
    EXPECT_EQ(hosts.Command, "type");
    EXPECT_EQ(hosts.Args.at(0).text(), "%windir%\\\\system32\\\\drivers\\\\etc\\\\hosts");
    const auto& users = Item<windata::RegistryRequest>(d, "UserCurrentVersionUninstall");
    EXPECT_EQ(users.Command, "HKU\\*\\software\\%sMicrosoft\\Windows\\CurrentVersion\\Uninstall");
    EXPECT_EQ(users.Depth, 2);
    EXPECT_EQ(users.Properties.size(), 9u);
    // One level below the NDP keys, so that the "Full" key of v4 is in the tree.
    EXPECT_EQ(Item<windata::RegistryRequest>(d, "DotNetFramework").Depth, 1);
    EXPECT_EQ(Item<windata::RegistryRequest>(d, "SoftwareTop").Properties,
              std::vector<std::string>{"None"});
    EXPECT_TRUE(Item<windata::RegistryRequest>(d, "SqlServerInstances").Properties.empty());
    EXPECT_EQ(Item<windata::RegistryRequest>(d, "SqlServer").Depth, 3);
    const auto& sid = Item<windata::WinExec>(d, "SidToUsers");
    EXPECT_TRUE(sid.Command.empty());
    EXPECT_TRUE(sid.Args.empty());
}

TEST(QueryPlan, Gating) {
    settings::Settings none;
    EXPECT_EQ(Keys(BaseRequests(none)), std::vector<std::string>{"Win32_ComputerSystem"});
    EXPECT_TRUE(DetailRequests(none, false).empty());

    settings::Settings bios;
    bios.GetElements.BiosInfo = true;
    EXPECT_EQ(Keys(BaseRequests(bios)),
              (std::vector<std::string>{"Win32_ComputerSystem", "Win32_BIOS"}));

    settings::Settings vms;
    vms.GetElements.VirtualMachines = true;
    EXPECT_EQ(Keys(DetailRequests(vms, false)),
              (std::vector<std::string>{"Win32_OperatingSystem", "CurrentVersion"}));

    settings::Settings ports;
    ports.GetElements.ServicePortsInfo = true;
    ports.GetElements.DiscoverUDP = true;
    EXPECT_EQ(Keys(DetailRequests(ports, false)),
              (std::vector<std::string>{"Win32_Service", "Win32_Process", "Win32_Share"}));
    ports.VServerTask.GetServicePortsOnly = true;
    EXPECT_EQ(Keys(DetailRequests(ports, false)),
              (std::vector<std::string>{"Win32_Service", "Win32_Process"}));

    settings::Settings gpu;
    gpu.GetElements.GPUInfo = true;
    gpu.GetElements.HddInfo = true;
    EXPECT_TRUE(DetailRequests(gpu, false).empty());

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
