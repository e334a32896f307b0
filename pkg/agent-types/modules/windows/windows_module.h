// The Windows discovery module: the discovery core with the Windows
// collectors, and the module that payload preparation calls back.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/types/module.h"
#include "pkg/nvx-shared/result/result.h"
#include "pkg/win_tools/sid.h"

namespace quillet::windows {

class windowsModule : public common::CommonModule,
                      public common::CommonPayloadInterface,
                      public types::Module {
  public:
    // The module of a run: marked as built, its own collector set, the run's
    // settings and logger and the given connector, no level data.
    windowsModule(settings::Settings* settings, std::shared_ptr<connectors::Connector> connector);
    windowsModule(const windowsModule&) = delete;
    windowsModule& operator=(const windowsModule&) = delete;

    std::string OS;  // the caption the device collector found
    std::map<std::string, std::string> SidToUsers;

    // Collectors (each behind its own fault guard).
    std::vector<std::shared_ptr<types::Payload>> CollectContainersInformation(
        types::Device& host) override;
    types::Device CollectDeviceData() override;
    types::MonitoringInfo CollectMonitoringInfo(const std::vector<std::string>& nics) override;
    std::vector<types::MountPoint> CollectMountPoints() override;
    common::NetworkData CollectNetworkData() override;
    std::vector<types::NetworkShareData> CollectNetworkShares() override;
    std::vector<types::Part> CollectParts() override;
    std::vector<types::ServicePortsData> CollectServicePorts(
        std::vector<types::ServiceData>& services, std::vector<types::IP>& ips, bool udp) override;
    std::vector<types::ServiceData> CollectServices(bool schedules) override;
    std::vector<types::SoftwareData> CollectSoftware() override;
    common::TextAndStatus ExecuteProgram(const std::string& program, const std::string& args,
                                         bool flag) override;
    void GetAppCompCfgs(const std::string& filter, const std::string& directory, bool recursion,
                        types::AppCompCfgData& out) override;
    std::shared_ptr<types::Payload> GetClusterInformation() override;
    std::vector<std::shared_ptr<types::DataBaseData>> GetDatabaseApplications() override;
    void GetEnv(const std::string& user) override;
    std::vector<types::GenericApplicationData> GetGenericApplications() override;
    void GetHosts(types::Payload& payload) override;
    void GetLastLogin(types::Payload& payload) override;
    std::shared_ptr<types::Payload> GetPayload() override;
    void GetRootSSHPermission(types::Payload& payload) override;
    std::vector<types::WebServerData> GetWebserver() override;
    common::TextAndStatus WebRequest(const std::string& url, const std::string& method,
                                     const utils::SimpleHeader* header) override;

    // The Module interface of payload preparation.
    void CloseConnection() override {}
    void FillErrorCounts(types::DiscoveryTarget& target) override;
    result::Error GetLastConnectionError() override { return {}; }
    bool GetNoSudo() override;
    std::string GetOSString() override;
    int64_t GetSudoCmdCounter() override;
    std::string GetSudoError() override;
    bool GetSudoFailed() override;
    bool GetSudoerStatus() override;

    // The declared request lists: true when the connector cannot serve the
    // base list at all.
    bool prepareDataBase();
    void prepareDataDetail();

    // Device record steps.
    void collectDeviceDataBasic(types::Device& device);
    void collectDeviceDataDetail(types::Device& device);
    void collectOtherData(types::Device& device);
    void collectTpmInfo(types::Device& device);

    // Installed software.
    // An application list: registry key name to its values (name to text).
    using AppList = std::map<std::string, std::map<std::string, std::string>>;
    // Reads path (depth 0) and takes each child of the root as a tree of
    // applications; names/properties: none when null.
    std::pair<AppList, types::DiscoveryScoreStatus> getAppListFromUninstall(
        bool keep, const std::string& path, const std::vector<std::string>* names,
        const std::vector<std::string>& properties);
    // The node itself (without names) and its children named in names (all
    // when names is null or empty) as applications, values filtered by
    // properties (all when null) ignoring case; the first of a name stays.
    static void appListFromTree(const windata::NetRegistryData& node,
                                const std::vector<std::string>* names,
                                const std::vector<std::string>* properties, AppList& out);
    std::pair<std::string, types::DiscoveryScoreStatus> getAppListFromInternetExplorer();
    std::pair<std::map<std::string, std::string>, types::DiscoveryScoreStatus>
    getAppListFromDotNetFramework();
    AppList getAppListFromCurrentVersionUninstall();
    // The hotfix records, and in status that of their read; the rows are
    // freed once read.
    std::vector<types::SoftwareData> hotfixRecords(types::DiscoveryScoreStatus& status);
    std::vector<types::SoftwareData> enhanceSqlServerSoftware(
        std::vector<types::SoftwareData> list);
    // The SQL Server products of the registry that complete the software list.
    std::vector<std::shared_ptr<types::DbProductsData>> softwareSqlServerProducts();

    // Hyper-V: one guest's fields and scores from the rows gathered for all
    // guests (slot name to rows).
    void GetVMDetails(types::Payload& guest, const std::map<std::string, windata::WMIRows>& slots);

    // Fills the addresses of the share hosts behind the mount points.
    void populateMountPointIps(std::vector<types::MountPoint>& mountPoints);

    // The hardware part readers.
    std::vector<types::Part> collectCPUParts();
    std::vector<types::Part> collectGPUParts();
    std::vector<types::Part> collectRAMParts();
    std::vector<types::Part> collectPCIParts(const std::vector<types::Part>& gpus);
    std::vector<types::Part> collectHDDParts();
    std::vector<types::Part> getHbaDevicesAndPorts();

    // Processor totals from the processor rows.
    void CountProcessors(types::Device& device, const windata::WMIRows& rows);
    // Appends the build revision to the version number, unless the version
    // already carries it as its fourth component.
    static void AppendBuildRevision(std::string& version, const std::string& ubr);

    // Application discovery: the discoverers that the three fan-outs run,
    // each behind its own fault guard; none when the product is absent.
    std::shared_ptr<types::DataBaseData> GetMSSQL();
    std::shared_ptr<types::DataBaseData> GetMongoDB();
    std::shared_ptr<types::DataBaseData> GetMySQL();
    std::shared_ptr<types::DataBaseData> GetOracle();
    std::shared_ptr<types::GenericApplicationData> GetTomcat();
    std::shared_ptr<types::GenericApplicationData> GetColdFusion();
    std::shared_ptr<types::GenericApplicationData> GetJboss();
    // Tomcat's Procrun parameters under path: the sub-keys Java, Log, Start
    // and Stop with their program values.
    std::pair<AppList, types::DiscoveryScoreStatus> getAppListFromApacheSoftwareInstall(
        const std::string& path);
    // ColdFusion's install entry: its name and CFMXRoot folder (both empty,
    // "nop", without an Adobe vendor key) and the read's status.
    std::tuple<std::string, std::string, types::DiscoveryScoreStatus> getAppListFromAdobe();
    std::shared_ptr<types::WebServerData> GetIIS7();
    std::shared_ptr<types::WebServerData> GetIIS();
    std::shared_ptr<types::WebServerData> GetApache();

    // True when a vendor key of that name (any letter case) is under
    // HKLM\SOFTWARE in either registry view (the plan's "SoftwareTop").
    bool FindSoftwareInReg(const std::string& vendor);
    // The value of that exact name in the tree: the node's own first, then
    // the first non-empty one of its children, depth first.
    static std::string FindInRegistry(const windata::NetRegistryData& tree,
                                      const std::string& name);
    // The tree as indented "- name" lines, values as "- name: value" lines.
    static std::string buildArrayTree(const windata::NetRegistryData& tree, int depth);

    // The SQL Server instances that the registry lists (the plan's
    // "SqlServerInstances" and "SqlServer"): name (instance identifier),
    // version with its year, install path and edition. Both reads are scored
    // under "app.db.mssql". Also used by the installed-software list.
    std::vector<std::shared_ptr<types::DbProductsData>> GetMSSQLRegistryProducts();

    // How product programs are found and vetted before they run; tests
    // replace them. Defaults: the PATH search and the access-list check of
    // pkg/platform.
    std::function<result::Result<std::string>(const std::string& name)> ProgramLookup;
    std::function<result::Result<bool>(const std::string& path)> ProgramTrust;
    // A product's stored path with its %NAME% variables expanded, as the
    // product expands them (IIS keeps "%SystemDrive%\inetpub\wwwroot"); the
    // default expands from the agent's environment.
    std::function<result::Result<std::string>(const std::string& path)> ExpandPath;
    // A variable of the environment that a product's service inherits, as
    // near as the agent can tell (Apache's ${NAME}); nothing when unset. The
    // default reads the agent's own environment.
    std::function<std::optional<std::string>(const std::string& name)> Environment;

    // Services, accounts and scheduled tasks.
    std::vector<types::ServiceData> getServices(win_tools::SidSet& sids);
    win_tools::SidNames lookupSids(const win_tools::SidSet& sids);
    std::vector<types::ServiceData> getScheduleTasksXml(win_tools::SidSet& sids);

    // Ports and processes.
    std::vector<types::Process> getProcesses();
    // The TCP table of the machine; rowsWithPid counts rows with a process id.
    std::vector<types::ServicePortsData> readTcpTable(types::DiscoveryScoreStatus& status,
                                                      int64_t& rowsWithPid);
    void processNetstatLines(const std::string& output,
                             std::vector<types::ServicePortsData>& entries);

  private:
    types::Device collectDeviceData();
    // Logs why the device has no name: the error of its WMI read, if any.
    void logNoDeviceName() const;

    // The first-level key names of "SoftwareTop", once a vendor test has read
    // the tree (which is then freed): the vendor tests' only need of it.
    std::optional<std::vector<std::string>> softwareVendors_;
};

// A Hyper-V BIOS GUID in the byte order of the guest's UUID.
std::string HyperVBiosUUID(const std::string& guid);

// Memory in megabytes from a byte count text, raised to the next multiple of
// 256 (whole megabytes first); 0 for a text that is not a number.
int64_t closestMemoryAssumption(const std::string& bytes);

// A share's type text ("Disk Drive", "Print Queue", "Device", "IPC") from
// the Type column; empty for a type that does not read or is not known.
std::string ShareTypeName(const std::string& text);

// A TPM flag: the method's answer when it is "true" or "false" (any case),
// otherwise the initial value's.
bool parseTpmBool(const windata::WMIRow& row, const std::string& method,
                  const std::string& initial);

// The text of a BitLocker code of one of the extra fields
// "conversion_status", "encryption_method" and "protection_status"; empty for
// a code the field does not know.
std::string BitLockerText(const char* field, const std::string& code);

// The PowerShell command that prints each host, its addresses and a break
// line; the hosts stand in it as single-quoted literals.
std::string MountPointHostScript(const std::vector<std::string>& hosts, bool useWinRM);

// A hardware id text; a bracketed list of ids becomes the ids joined by ",",
// each left out when it is part of those joined before it.
std::string HardwareIdText(const std::string& text);

// The port number and world-wide name of a Fibre Channel port from its list
// of address bytes; elements that are not bytes are reported to logError.
void FillPortAddress(const std::string& wwnText, types::FCPort& port,
                     const std::function<void(const std::string&)>& logError);

// The name of a memory form-factor code; "Unknown" for a code without one.
std::string getFormFactorName(const std::string& code);

}  // namespace quillet::windows
