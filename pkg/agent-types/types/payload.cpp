/*
 * Copies the task and scan identity of one discovery target into another, and writes the whole
 * payload as one JSON object. Most members are left out when empty; device, target and
 * service_profile are always written. Key order follows the order of the calls in WriteJson.
 */
#include "pkg/agent-types/types/payload.h"

namespace quillet::types {

// Either pointer being null makes this a no-op. Besides the copied identity and scan times, the
// target is marked as port-checked, authorized and supported, and any discovery exception is
// cleared, whatever the source holds.
void Payload::PropageteTargetData(DiscoveryTarget* target, const DiscoveryTarget* source) const {
    if (target == nullptr || source == nullptr) return;
    target->TaskID = source->TaskID;
    target->TaskType = source->TaskType;
    target->JobID = source->JobID;
    target->Level = source->Level;
    target->Tool = source->Tool;
    target->Type = source->Type;
    target->SubType = source->SubType;
    target->Port = source->Port;
    target->Server = source->Server;
    target->Username = source->Username;
    target->UserID = source->UserID;
    target->ScanStartTime = source->ScanStartTime;
    target->ScanEndTime = source->ScanEndTime;
    target->PortCheck = true;
    target->Authorization = true;
    target->SupportedOS = true;
    target->IsDiscoveryException = false;
    target->DiscoveryExceptionMessage.clear();
}

void Payload::WriteJson(json::Writer& w) const {
    using json::Field;
    using json::FieldOmitEmpty;
    w.BeginObject();
    FieldOmitEmpty(w, "app_database", AppDatabase);
    FieldOmitEmpty(w, "app_generic", AppGeneric);
    FieldOmitEmpty(w, "app_webserver", AppWebServer);
    FieldOmitEmpty(w, "appcomp_cfgs", AppCompCfgs);
    FieldOmitEmpty(w, "blades", Blades);
    FieldOmitEmpty(w, "cluster_node", ClusterNode);
    // The Containers member is written under the key "vms".
    FieldOmitEmpty(w, "vms", Containers);
    FieldOmitEmpty(w, "database_basic", DatabaseBasic);
    FieldOmitEmpty(w, "resolved_db_configs", ResolvedDBConfigs);
    Field(w, "device", Device);
    FieldOmitEmpty(w, "deviceVLAN", DeviceVLAN);
    FieldOmitEmpty(w, "ips", IPs);
    FieldOmitEmpty(w, "macs", Macs);
    FieldOmitEmpty(w, "port_links", PortLinks);
    FieldOmitEmpty(w, "memberSwitches", MemberSwitches);
    FieldOmitEmpty(w, "monitoring_info", MonitoringInfo);
    FieldOmitEmpty(w, "mountpoints", MountPoints);
    FieldOmitEmpty(w, "netdiscoNodeIP", NetdiscoNodeIP);
    FieldOmitEmpty(w, "parts", Parts);
    FieldOmitEmpty(w, "ports", Ports);
    FieldOmitEmpty(w, "resources", Resources);
    FieldOmitEmpty(w, "secondary_ports", SecondaryPorts);
    FieldOmitEmpty(w, "service_ports", ServicePorts);
    FieldOmitEmpty(w, "services", Services);
    FieldOmitEmpty(w, "software", Software);
    FieldOmitEmpty(w, "subnets", Subnets);
    FieldOmitEmpty(w, "tcping", TCPing);
    FieldOmitEmpty(w, "tcping_hostnames", TCPingHostNames);
    // The key "tool" is filled from the Type member, not from a member named Tool.
    FieldOmitEmpty(w, "tool", Type);
    FieldOmitEmpty(w, "tool_version", ToolVersion);
    FieldOmitEmpty(w, "version", Version);
    Field(w, "target", Target);
    FieldOmitEmpty(w, "vrfs", VRFs);
    FieldOmitEmpty(w, "network_shares", NetworkShares);
    FieldOmitEmpty(w, "last_logins", LastLogins);
    Field(w, "service_profile", ServiceProfile);
    w.EndObject();
}

}  // namespace quillet::types
