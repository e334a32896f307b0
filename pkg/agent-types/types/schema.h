// Records that the payload document can hold but that this agent never
// fills. They are written only in their empty forms: nothing, or an object
// without members where a record is always written.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pkg/agent-types/types/nvx_boolean.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

// A server profile of a blade system ("service_profile").
struct ServiceProfile {
    std::string UcsManager;
    std::string Name;
    std::string Dn;
    std::string Desc;
    std::string OperState;
    std::string AssignState;
    std::string Uuid;

    void WriteJson(json::Writer& w) const;
};

// A neighbour seen by a discovery protocol.
struct CLLDP {
    std::string DpNeighborIndex;
    std::string DpType;
    std::string LocalPortID;
    std::string RemoteChassisID;
    std::string RemoteChassisIDType;
    std::string RemoteIP;
    std::string RemotePlatform;
    std::string RemotePort;
    std::string RemoteSysDesc;
    std::string RemoteSysName;

    void WriteJson(json::Writer& w) const;
};

struct RemotePort {
    CLLDP CDP;
    CLLDP LLDP;

    void WriteJson(json::Writer& w) const;
};

// A network port of a switch-like device ("ports", "secondary_ports").
struct Port {
    std::string AllocatedPort;
    std::string AllocatedPortDevice;
    std::string Description;
    std::string DiscoveredType;
    std::string Duplex;
    std::string GlobalType;
    std::string InterfaceIndex;
    std::vector<std::string> IPs;      // not written
    std::vector<std::string> IPMasks;  // not written
    std::string Lastchange;
    std::string Mac;
    int64_t MTU = 0;
    std::string Name;
    std::string Port;
    std::string PortType;
    std::string Pvid;
    std::vector<RemotePort> RemotePortArray;
    std::string Speed;
    NvxBoolean Up;
    NvxBoolean UpAdmin;
    std::string Vlan;
    std::string Vlans;
    std::string VRFMember;
    std::vector<types::Port> SlavePorts;

    void WriteJson(json::Writer& w) const;
};

struct VLAN {
    std::string Number;
    std::string Name;
    std::vector<std::string> Ports;  // not written

    void WriteJson(json::Writer& w) const;
};

struct VRF {
    std::string Name;
    std::map<std::string, std::string> Routes;

    void WriteJson(json::Writer& w) const;
};

struct NetDiscoIP {
    std::string MACAddress;
    std::string IPAddress;

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
