// Network records of a payload: interface addresses, hardware addresses,
// subnets and NIC teams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

// One interface address ("ips").
struct IP {
    std::string Address;
    std::string MacAddress;
    std::string Network;
    std::string Tag;
    std::string Type;
    std::string VRFGroup;
    int64_t VRFGroupID = 0;
    bool IsNicDefault = false;

    void WriteJson(json::Writer& w) const;
};

// One hardware address ("macs", and the members of a NIC team).
struct Mac {
    std::string Address;
    std::string PortName;
    bool IsNicDefault = false;

    void WriteJson(json::Writer& w) const;
};

// One subnet of the interface addresses ("subnets").
struct Subnet {
    std::string Network;
    std::string MaskBits;
    int64_t VrfGroupId = 0;
    std::string VrfGroup;
    std::string Category;
    std::string NewCategory;

    void WriteJson(json::Writer& w) const;
};

// One NIC team ("port_links").
struct PortLink {
    std::string BondPort;
    std::vector<Mac> BondedPorts;

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
