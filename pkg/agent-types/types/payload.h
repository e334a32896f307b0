// The payload: the one JSON document reported for a device. A host's
// Hyper-V guests and its failover cluster are payloads of their own that the
// host's payload holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/settings/leveldata.h"
#include "pkg/agent-types/types/apps.h"
#include "pkg/agent-types/types/device.h"
#include "pkg/agent-types/types/hardware.h"
#include "pkg/agent-types/types/logins.h"
#include "pkg/agent-types/types/monitoring.h"
#include "pkg/agent-types/types/mountpoint.h"
#include "pkg/agent-types/types/network.h"
#include "pkg/agent-types/types/schema.h"
#include "pkg/agent-types/types/service_ports.h"
#include "pkg/agent-types/types/services.h"
#include "pkg/agent-types/types/shares.h"
#include "pkg/agent-types/types/software.h"
#include "pkg/agent-types/types/target.h"
#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::settings {
struct Settings;
}

namespace quillet::types {

class Module;

struct Payload {
    std::vector<std::shared_ptr<DataBaseData>> AppDatabase;
    std::vector<GenericApplicationData> AppGeneric;
    std::vector<WebServerData> AppWebServer;
    std::vector<AppCompCfgData> AppCompCfgs;
    std::vector<Payload> Blades;
    std::shared_ptr<Payload> ClusterNode;
    std::vector<std::shared_ptr<Payload>> Containers;
    std::vector<json::Value> DatabaseBasic;
    std::map<int64_t, settings::ResolvedDBConfig> ResolvedDBConfigs;
    types::Device Device;
    std::vector<VLAN> DeviceVLAN;
    std::vector<IP> IPs;
    std::vector<Mac> Macs;
    std::vector<PortLink> PortLinks;
    std::vector<Payload> MemberSwitches;
    std::shared_ptr<types::MonitoringInfo> MonitoringInfo;
    std::vector<MountPoint> MountPoints;
    std::vector<NetDiscoIP> NetdiscoNodeIP;
    std::vector<Part> Parts;
    std::vector<Port> Ports;
    std::vector<std::map<std::string, json::Value>> Resources;
    std::vector<Port> SecondaryPorts;
    std::vector<ServicePortsData> ServicePorts;
    std::vector<ServiceData> Services;
    std::vector<SoftwareData> Software;
    std::vector<Subnet> Subnets;
    std::string TCPing;
    std::string TCPingHostNames;
    std::string Type;
    std::string ToolVersion;
    int64_t Version = 0;
    DiscoveryTarget Target;
    std::vector<VRF> VRFs;
    std::vector<NetworkShareData> NetworkShares;
    std::vector<LastLogin> LastLogins;
    types::ServiceProfile ServiceProfile;

    // Copies the run metadata of source into target (the cluster payload's
    // target from the host's) and marks target as reached; target keeps its
    // own scores, counters, sudo fields, filter flags, device id and level
    // data. The payload itself is not used. Absent targets change nothing.
    void PropageteTargetData(DiscoveryTarget* target, const DiscoveryTarget* source) const;

    // Turns the collected payload into the one that is delivered: target
    // fields, ignore lists, device name and defaults, network clean-up,
    // virtual-machine detection (prepare.cpp). The module may be null.
    void Prepare(const settings::Settings& settings, Module* module, const Time& start);

    // Ignore filters (ignore_filters.cpp). ClearServiceData and
    // ClearDbServiceData answer true to keep the service; VerifyIgnored
    // answers true when one of the values is in the list.
    void ClearAppConfigs(const settings::Settings& settings);
    void ClearSoftware(const std::vector<std::string>& patterns,
                       const std::vector<std::string>& names);
    void ClearServices(const std::vector<std::string>& names,
                       const std::vector<std::string>& cmdArgs, const settings::Settings& settings);
    static bool ClearServiceData(const ServiceData& service, const std::vector<std::string>& names,
                                 const std::vector<std::string>& cmdArgs, bool windows);
    static bool ClearDbServiceData(const DbServiceData& service,
                                   const std::vector<std::string>& names,
                                   const std::vector<std::string>& cmdArgs);
    static bool VerifyIgnored(const std::vector<std::string>& values,
                              const std::vector<std::string>& list);

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
