// The collectors a platform module supplies to the discovery core, in the
// order of their slots. The core's payload builder calls them one after the
// other; each collector guards itself against faults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/types/payload.h"
#include "pkg/agent-types/types/score.h"

namespace quillet::utils {
struct SimpleHeader;
}

namespace quillet::common {

// What the network collector hands back: the payload's four network lists and
// the names of the interfaces it saw.
struct NetworkData {
    std::vector<types::Mac> Macs;
    std::vector<types::PortLink> PortLinks;
    std::vector<types::IP> IPs;
    std::vector<types::Subnet> Subnets;
    std::vector<std::string> Interfaces;
};

// A text read from the machine with the outcome of the read.
struct TextAndStatus {
    std::string Text;
    types::DiscoveryScoreStatus Status;
};

class CommonPayloadInterface {
  public:
    virtual ~CommonPayloadInterface() = default;

    virtual std::vector<std::shared_ptr<types::Payload>> CollectContainersInformation(
        types::Device& host) = 0;
    virtual types::Device CollectDeviceData() = 0;
    virtual types::MonitoringInfo CollectMonitoringInfo(const std::vector<std::string>& nics) = 0;
    virtual std::vector<types::MountPoint> CollectMountPoints() = 0;
    virtual NetworkData CollectNetworkData() = 0;
    virtual std::vector<types::NetworkShareData> CollectNetworkShares() = 0;
    virtual std::vector<types::Part> CollectParts() = 0;
    virtual std::vector<types::ServicePortsData> CollectServicePorts(
        std::vector<types::ServiceData>& services, std::vector<types::IP>& ips, bool udp) = 0;
    virtual std::vector<types::ServiceData> CollectServices(bool schedules) = 0;
    virtual std::vector<types::SoftwareData> CollectSoftware() = 0;
    virtual TextAndStatus ExecuteProgram(const std::string& program, const std::string& args,
                                         bool flag) = 0;
    virtual void GetAppCompCfgs(const std::string& filter, const std::string& directory,
                                bool recursion, types::AppCompCfgData& out) = 0;
    virtual std::shared_ptr<types::Payload> GetClusterInformation() = 0;
    virtual std::vector<std::shared_ptr<types::DataBaseData>> GetDatabaseApplications() = 0;
    virtual void GetEnv(const std::string& user) = 0;
    virtual std::vector<types::GenericApplicationData> GetGenericApplications() = 0;
    virtual void GetHosts(types::Payload& payload) = 0;
    virtual void GetLastLogin(types::Payload& payload) = 0;
    virtual std::shared_ptr<types::Payload> GetPayload() = 0;
    virtual void GetRootSSHPermission(types::Payload& payload) = 0;
    virtual std::vector<types::WebServerData> GetWebserver() = 0;
    virtual TextAndStatus WebRequest(const std::string& url, const std::string& method,
                                     const utils::SimpleHeader* header) = 0;
};

}  // namespace quillet::common
