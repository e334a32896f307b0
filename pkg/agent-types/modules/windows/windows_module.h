// The Windows discovery module: the discovery core with the Windows
// collectors, and the module that payload preparation calls back.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/types/module.h"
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

    // Processor totals from the processor rows.
    void CountProcessors(types::Device& device, const windata::WMIRows& rows);
    // Appends the build revision to the version number, unless the version
    // already carries it as its fourth component.
    static void AppendBuildRevision(std::string& version, const std::string& ubr);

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
};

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

}  // namespace quillet::windows
