/*
 * Builds the ordered lists of data requests that the Windows collector runs: BaseRequests asks for
 * the computer-system identity, and DetailRequests adds the rest, each group switched on by
 * settings. Each request is written as a WmiRow, RegRow or ExecRow aggregate. The matching Make
 * overload turns it into a shared WMI query, registry read or command run, and Add appends these
 * in the order given. A request's key is the name its result is stored and looked up under, and
 * for WMI rows it is also the class queried. Readers depend on the column lists here, as the parts
 * test that cuts captures to the planned columns checks.
 */
#include "pkg/agent-types/modules/windows/query_plan.h"

#include <map>
#include <memory>
#include <string>

#include "pkg/agent-types/settings/settings.h"

namespace quillet::windows {

namespace {

using platform::CmdArg;
using Columns = std::vector<std::string>;

// The fields after columns have defaults so that short rows can stop early, but they are filled by
// position, so a row that needs linkedKey must spell out every field before it, as the
// MSFT_NetTCPConnection row does.
struct WmiRow {
    const char* key;
    Columns columns;
    const char* ns = "";
    const char* condition = "";
    const char* auth = "";
    std::vector<windata::MethodInvocation> methods = {};
    std::map<std::string, std::string> expressions = {};
    const char* linkedKey = "";
    // maps names a column whose content carries the listed sub-columns, as Attributes carries the
    // four port fields that expressions also compute.
    std::map<std::string, std::vector<std::string>> maps = {};
};

// Make passes path as the request's Command, with depth and properties unchanged; several paths
// keep a %s placeholder that Make leaves untouched.
struct RegRow {
    const char* key;
    const char* path;
    int depth;
    Columns properties;
};

// Each text in args becomes one argument, and output chooses how the command's output is taken,
// console text unless a row says otherwise.
struct ExecRow {
    const char* key;
    const char* command;
    Columns args;
    bool nonSystem = false;
    const char* linkedKey = "";
    const char* linkedIgnore = "";
    platform::OutputText output = platform::OutputText::Console;
};

// Table is set from the same text as Key, so each WMI row's key must be the class it queries.
windata::Request Make(const WmiRow& r) {
    auto q = std::make_shared<windata::WMIQuery>();
    q->Key = r.key;
    q->Table = r.key;
    q->Columns = r.columns;
    q->Namespace = r.ns;
    q->Condition = r.condition;
    q->AuthenticationLevel = r.auth;
    q->Methods = r.methods;
    q->Expressions = r.expressions;
    q->LinkedKey = r.linkedKey;
    q->Maps = r.maps;
    return q;
}

windata::Request Make(const RegRow& r) {
    auto q = std::make_shared<windata::RegistryRequest>();
    q->Key = r.key;
    q->Command = r.path;
    q->Depth = r.depth;
    q->Properties = r.properties;
    return q;
}

// Each args element is wrapped as one CmdArg::Literal, so a text that holds two options separated
// by a space stays a single element.
windata::Request Make(const ExecRow& r) {
    auto q = std::make_shared<windata::WinExec>();
    q->Key = r.key;
    q->Command = r.command;
    for (const std::string& a : r.args) q->Args.push_back(CmdArg::Literal(a));
    q->NonSystem = r.nonSystem;
    q->LinkedKey = r.linkedKey;
    q->LinkedIgnore = r.linkedIgnore;
    q->Output = r.output;
    return q;
}

// Appends one request per row in row order, so the order of the rows and of the Add calls is the
// order of the returned list.
template <class Row>
void Add(std::vector<windata::Request>& out, const std::vector<Row>& rows) {
    for (const Row& r : rows) out.push_back(Make(r));
}

// Names a method to call on each returned instance and the column its result is stored under.
windata::MethodInvocation Method(const char* name, const char* column) {
    windata::MethodInvocation m;
    m.MethodName = name;
    m.Column = column;
    return m;
}

// The authentication level asked for by the encryption, TPM and cluster rows.
constexpr char kPacketPrivacy[] = "PacketPrivacy";
// WQL WHERE texts, padded with spaces, that go into a row's condition field; the user-account row
// picks one or the other.
constexpr char kServiceSidsCondition[] =
    " NOT SID = 'S-1-5-18' AND NOT SID = 'S-1-5-19' AND NOT SID = 'S-1-5-20' ";
constexpr char kLocalAdminCondition[] =
    " SID like 'S-1-5-21-%' AND SID like '%-500' AND LocalAccount = true ";
constexpr char kNvidiaSmiArgs[] =
    "--query-gpu=name,driver_version,memory.total,uuid --format=csv,noheader";

// The value names read under each uninstall entry, for both the machine and the per-user rows.
const Columns kUninstallProperties = {
    "DisplayName", "DisplayVersion", "Publisher",         "VersionMajor",    "Version",
    "InstallDate", "ProductName",    "ParentDisplayName", "InstallLocation",
};

}  // namespace

// Win32_ComputerSystem is requested unconditionally, the product UUID only with SerialInfo, and
// the BIOS row with SerialInfo or BiosInfo, so with both off the list holds one request.
std::vector<windata::Request> BaseRequests(const settings::Settings& s) {
    const settings::GetElements& ge = s.GetElements;
    std::vector<windata::Request> out;
    Add<WmiRow>(out, {{"Win32_ComputerSystem",
                       {"DNSHostName", "Name", "Manufacturer", "Model", "TotalPhysicalMemory",
                        "Domain", "DomainRole"}}});
    if (ge.SerialInfo) Add<WmiRow>(out, {{"Win32_ComputerSystemProduct", {"UUID"}}});
    if (ge.SerialInfo || ge.BiosInfo) {
        Add<WmiRow>(
            out,
            {{"Win32_BIOS",
              {"SerialNumber", "Manufacturer", "SMBIOSBIOSVersion", "ReleaseDate", "Version"}}});
    }
    return out;
}

// A group is appended only when its switches are on, so with all switches off the list is empty;
// sidLookup matters only for the SidToUsers run near the end.
std::vector<windata::Request> DetailRequests(const settings::Settings& s, bool sidLookup) {
    const settings::GetElements& ge = s.GetElements;
    const settings::DiscoveryOptions& opts = s.DiscoveryOptions;
    const settings::VServerTask& task = s.VServerTask;
    std::vector<windata::Request> out;

    // Either switch brings both the OS class and the CurrentVersion registry values.
    if (ge.OSDetails || ge.VirtualMachines) {
        Add<WmiRow>(out, {{"Win32_OperatingSystem",
                           {"Caption", "CSDVersion", "Manufacturer", "SerialNumber", "Version",
                            "Name", "OSArchitecture", "LastBootUpTime"}}});
        Add<RegRow>(out, {{"CurrentVersion",
                           R"(HKLM\Software\Microsoft\Windows NT\CurrentVersion)",
                           1,
                           {"CurrentVersion", "DisplayVersion", "EditionID", "UBR"}}});
    }
    // These columns must cover every column the processor parts read;
    // PlannedColumnsAreEnoughForTheRecordedParts checks that against recorded rows.
    if (ge.CPUInfo) {
        Add<WmiRow>(out, {{"Win32_Processor",
                           {"Name",
                            "SocketDesignation",
                            "Architecture",
                            "CpuStatus",
                            "CurrentClockSpeed",
                            "MaxClockSpeed",
                            "NumberOfCores",
                            "NumberOfEnabledCore",
                            "NumberOfLogicalProcessors",
                            "ThreadCount",
                            "Stepping",
                            "ProcessorId",
                            "ProcessorType",
                            "DeviceID",
                            "PartNumber",
                            "SerialNumber",
                            "UniqueId",
                            "Family",
                            "Manufacturer",
                            "VirtualizationFirmwareEnabled"}}});
    }
    if (ge.NetworkInfo) {
        Add<WmiRow>(
            out,
            {
                {"MSFT_NetIPAddress", {"InterfaceIndex", "SkipAsSource"}, "StandardCimV2"},
                {"Win32_IP4RouteTable",
                 {"InterfaceIndex", "Destination", "Metric1"},
                 "",
                 " Destination='0.0.0.0'"},
                {"Win32_NetworkAdapter", {"Name", "NetConnectionID", "Description", "MACAddress"}},
                {"Win32_NetworkAdapterConfiguration",
                 {"Description", "MACAddress", "IPAddress", "IPEnabled", "IPSubnet",
                  "InterfaceIndex"}},
                {"MSFT_NetImPlatAdapter",
                 {"Name", "InterfaceDescription", "Team"},
                 "StandardCimv2"},
            });
    }
    // Encryption status comes from two methods called per volume, at the packet-privacy level,
    // with their results stored as ConversionStatus and ProtectionStatus.
    if (ge.MountPointsInfo) {
        Add<WmiRow>(out,
                    {
                        {"Win32_Volume",
                         {"Name", "DeviceID", "DriveType", "Caption", "FileSystem", "Capacity",
                          "FreeSpace"}},
                        {"Win32_LogicalDisk",
                         {"Name", "DriveType", "Caption", "ProviderName", "FileSystem", "Size",
                          "FreeSpace"}},
                        {"Win32_MappedLogicalDisk",
                         {"Name", "Caption", "ProviderName", "FileSystem", "Size", "FreeSpace"}},
                        {"Win32_EncryptableVolume",
                         {"DeviceID", "PersistentVolumeID", "DriveLetter", "EncryptionMethod"},
                         R"(cimv2\Security\MicrosoftVolumeEncryption)",
                         "",
                         kPacketPrivacy,
                         {Method("GetConversionStatus", "ConversionStatus"),
                          Method("GetProtectionStatus", "ProtectionStatus")}},
                    });
    }
    // Like the encryption row, the TPM row calls IsActivated and IsEnabled per instance and stores
    // each result under a column of the same name, beside the *_InitialValue properties.
    if (ge.TpmInfo) {
        Add<WmiRow>(out,
                    {{"Win32_Tpm",
                      {"ManufacturerIdTxt", "ManufacturerVersion", "IsActivated_InitialValue",
                       "IsEnabled_InitialValue", "ManufacturerVersionFull20",
                       "ManufacturerVersionInfo", "SpecVersion"},
                      R"(cimv2\Security\MicrosoftTpm)",
                      "",
                      kPacketPrivacy,
                      {Method("IsActivated", "IsActivated"), Method("IsEnabled", "IsEnabled")}}});
    }
    // The memory and PnP rows need only PartsInfo. The PnP condition keeps entries whose
    // PNPDeviceID or DeviceID starts with PCI\, with the backslash doubled for WQL inside the raw
    // string.
    if (ge.PartsInfo) {
        Add<WmiRow>(
            out, {
                     {"Win32_PhysicalMemory",
                      {"Capacity", "ConfiguredClockSpeed", "DataWidth", "DeviceLocator",
                       "FormFactor", "Manufacturer", "MemoryType", "Model", "Name", "PartNumber",
                       "SerialNumber", "SKU", "SMBIOSMemoryType", "Speed", "Status", "TotalWidth",
                       "TypeDetail", "Version"}},
                     {"Win32_PnPEntity",
                      {"Name", "Caption", "Description", "Manufacturer", "PNPClass", "DeviceID",
                       "PNPDeviceID", "HardwareID", "CompatibleID", "Present", "Service"},
                      "",
                      R"( PNPDeviceID like 'PCI\\%' OR DeviceID like 'PCI\\%' )"},
                 });
        // Disks, HBAs and GPUs each need their own switch in addition to PartsInfo.
        if (ge.HddInfo) {
            Add<WmiRow>(out, {{"Win32_DiskDrive",
                               {"Name", "SerialNumber", "Model", "Manufacturer", "Caption", "Size",
                                "InterfaceType", "SCSIBus", "SCSILogicalUnit", "SCSIPort",
                                "SCSITargetId"}}});
        }
        // Port attributes are planned two ways: the maps entry names the four fields inside the
        // Attributes column, and the expressions compute the same four as calculated properties,
        // PortWWN joined by spaces, a form FillPortAddress reads.
        if (ge.HbaInfo) {
            Add<WmiRow>(
                out,
                {
                    {"MSFC_FibrePortHBAAttributes",
                     {"Active", "HBAStatus", "UniquePortId", "Attributes", "InstanceName"},
                     "WMI",
                     "",
                     "",
                     {},
                     {
                         {"PortState", "@{Name='PortState';Expression={$_.attributes.PortState}}"},
                         {"PortType", "@{Name='PortType';Expression={$_.attributes.PortType}}"},
                         {"PortSpeed", "@{Name='PortSpeed';Expression={$_.attributes.PortSpeed}}"},
                         {"PortWWN",
                          "@{Name='PortWWN';Expression={$_.attributes.PortWWN -join ' '}}"},
                     },
                     "",
                     {{"Attributes", {"PortState", "PortType", "PortSpeed", "PortWWN"}}}},
                    {"MSFC_FCAdapterHBAAttributes",
                     {"InstanceName", "ModelDescription", "Active", "FirmwareVersion",
                      "HardwareVersion", "HBAStatus", "Manufacturer", "Model", "NumberOfPorts",
                      "SerialNumber", "UniqueAdapterId"},
                     "WMI"},
                });
        }
        // The tool is run twice, once by name from PATH and once at a fixed path under
        // %ProgramFiles%, quoted because of its spaces; both runs set nonSystem and link to their
        // own keys.
        if (ge.GPUInfo) {
            Add<WmiRow>(out, {{"Win32_VideoController",
                               {"Name", "DriverVersion", "AdapterCompatibility", "PNPDeviceID"}}});
            Add<ExecRow>(out, {
                                  {"NvidiaSmi", "nvidia-smi", {kNvidiaSmiArgs}, true, "NvidiaSmi"},
                                  {"NvidiaSmiDirectPath",
                                   R"("%ProgramFiles%\NVIDIA Corporation\NVSMI\nvidia-smi.exe")",
                                   {kNvidiaSmiArgs},
                                   true,
                                   "NvidiaSmiDirectPath"},
                              });
        }
    }
    // The cluster name and nodes come from the MSCluster namespace at packet privacy.
    if (ge.ClusterInfo) {
        Add<WmiRow>(out,
                    {
                        {"MSCluster_Cluster", {"Name", "Fqdn"}, "MSCluster", "", kPacketPrivacy},
                        {"MSCluster_Node", {"Name"}, "MSCluster", "", kPacketPrivacy},
                    });
    }
    // The uninstall rows read two key levels from the machine hive and from HKU\*, with a * in
    // place of the user hive, and each path keeps its %s as written.
    if (ge.SoftwareInfo) {
        Add<RegRow>(out, {
                             {"CurrentVersionUninstall",
                              R"(HKLM\SOFTWARE\%sMicrosoft\Windows\CurrentVersion\Uninstall)", 2,
                              kUninstallProperties},
                             {"UserCurrentVersionUninstall",
                              R"(HKU\*\software\%sMicrosoft\Windows\CurrentVersion\Uninstall)", 2,
                              kUninstallProperties},
                             {"InternetExplorer",
                              R"(HKLM\SOFTWARE\%sMicrosoft\Internet Explorer)",
                              1,
                              {"svcVersion", "svcUpdateVersion", "Version", "W2kVersion"}},
                             {"DotNetFramework",
                              R"(HKLM\SOFTWARE\%sMicrosoft\NET Framework Setup\NDP)",
                              1,
                              {"Version", "Install", "SP", "Release"}},
                         });
        Add<WmiRow>(out, {{"Win32_QuickFixEngineering",
                           {"HotFixID", "Name", "Caption", "InstallDate", "InstalledOn"}}});
    }
    // The Win32_Process columns are the ones getProcesses reads: id, name, caption, executable
    // path and command line.
    if (ge.ServicesInfo || ge.ServicePortsInfo) {
        Add<WmiRow>(out, {
                             {"Win32_Service",
                              {"PathName", "Name", "StartName", "Caption", "DisplayName", "State",
                               "StartMode", "ProcessId", "Description"}},
                             {"Win32_Process",
                              {"ProcessId", "Name", "Caption", "ExecutablePath", "CommandLine"}},
                         });
        // Scheduled tasks are asked for twice from schtasks, once as XML and once as verbose CSV.
        if (ge.DiscoverSchedules) {
            Add<ExecRow>(out, {
                                  {"ScheduledTasks", "schtasks", {"/Query", "/xml"}},
                                  {"ScheduledTasksCsv", "schtasks", {"/Query", "/FO", "csv", "/V"}},
                              });
        }
        // Shares are skipped when the task wants service ports only.
        if (!task.GetServicePortsOnly) {
            Add<WmiRow>(
                out,
                {{"Win32_Share",
                  {"Name", "Path", "Caption", "Description", "Status", "InstallDate", "Type"}}});
        }
        // TCP connections need both switches. Each netstat row names a linkedIgnore key:
        // MSFT_NetTCPConnection for the TCP run and NetStat for the two UDP runs.
        if (ge.ServicesInfo && ge.ServicePortsInfo) {
            // The empty namespace, condition, auth, methods and expressions only fill positions so
            // that linkedKey, this row's own key, can be set.
            Add<WmiRow>(out, {{"MSFT_NetTCPConnection",
                               {"State", "LocalAddress", "LocalPort", "RemoteAddress", "RemotePort",
                                "OwningProcess"},
                               "StandardCimv2",
                               "",
                               "",
                               {},
                               {},
                               "MSFT_NetTCPConnection"}});
            Add<ExecRow>(
                out, {{"NetStat", "netstat", {"-ano"}, false, "NetStat", "MSFT_NetTCPConnection"}});
            if (ge.DiscoverUDP) {
                Add<ExecRow>(
                    out,
                    {
                        {"NetStatUDP", "netstat", {"-ano", "-p", "UDP"}, false, "", "NetStat"},
                        {"NetStatUDPv6", "netstat", {"-ano", "-p", "UDPv6"}, false, "", "NetStat"},
                    });
            }
        }
    }
    if (ge.ApplicationComponentsInfo) {
        // SoftwareTop reads two levels under HKLM\SOFTWARE with the single property name "None".
        Add<RegRow>(out, {{"SoftwareTop", R"(HKLM\SOFTWARE\%s)", 2, {"None"}}});
    }
    // Only the Name column of the two raw performance classes is asked for.
    if (task.EnableResourcesMonitoring) {
        Add<WmiRow>(out, {
                             {"Win32_PerfRawData_PerfDisk_PhysicalDisk", {"Name"}},
                             {"Win32_PerfRawData_Tcpip_NetworkInterface", {"Name"}},
                         });
    }
    if (opts.CaptureHostFiles) {
        // The hosts file is read with the shell's type command, and its output is taken as
        // FileBytes instead of console text.
        Add<ExecRow>(out, {{"HostsFile",
                            "type",
                            {R"(%windir%\\system32\\drivers\\etc\\hosts)"},
                            true,
                            "",
                            "",
                            platform::OutputText::FileBytes}});
    }
    // User profiles are filtered by kServiceSidsCondition.
    if (opts.DiscoverLastLogin) {
        Add<WmiRow>(out,
                    {{"Win32_UserProfile", {"SID", "LastUseTime"}, "", kServiceSidsCondition}});
    }
    // The account condition depends on DiscoverLastLogin: with it the row uses the service-SID
    // condition, and without it only OtherData brings the row, filtered by kLocalAdminCondition.
    if (ge.OtherData || opts.DiscoverLastLogin) {
        Add<WmiRow>(out, {{"Win32_UserAccount",
                           {"SID", "Caption", "Domain", "Name", "Disabled", "LocalAccount"},
                           "",
                           opts.DiscoverLastLogin ? kServiceSidsCondition : kLocalAdminCondition}});
    }
    // SidToUsers has an empty command and no args, and is added only when last-login discovery is
    // on and sidLookup is false.
    if (opts.DiscoverLastLogin && !sidLookup) {
        Add<ExecRow>(out, {{"SidToUsers", "", {}, false}});
    }
    // The SQL Server rows come after every other group, though they share the SoftwareInfo switch
    // with the uninstall rows; SqlServerInstances names no properties, and SqlServer reads three
    // levels.
    if (ge.SoftwareInfo) {
        Add<RegRow>(out,
                    {
                        {"SqlServerInstances",
                         R"(HKLM\SOFTWARE\%sMicrosoft\Microsoft SQL Server\Instance Names\SQL)",
                         1,
                         {}},
                        {"SqlServer",
                         R"(HKLM\SOFTWARE\%sMicrosoft\Microsoft SQL Server)",
                         3,
                         {"Edition", "SQLPath", "Version"}},
                    });
    }
    return out;
}

}  // namespace quillet::windows
