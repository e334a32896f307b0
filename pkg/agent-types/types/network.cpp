/*
 * Writes the network records as JSON objects with members in a fixed order: empty texts, zero
 * numbers and empty lists are left out, while is_nic_default and the subnet's network and
 * mask_bits are always written.
 */
#include "pkg/agent-types/types/network.h"

namespace quillet::types {

using json::Field;
using json::FieldOmitEmpty;

void IP::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "ipaddress", Address);
    FieldOmitEmpty(w, "macaddress", MacAddress);
    FieldOmitEmpty(w, "network", Network);
    FieldOmitEmpty(w, "tag", Tag);
    FieldOmitEmpty(w, "type", Type);
    FieldOmitEmpty(w, "vrf_group", VRFGroup);
    FieldOmitEmpty(w, "vrf_group_id", VRFGroupID);
    // Written even when false, so every address states whether it is the NIC default.
    Field(w, "is_nic_default", IsNicDefault);
    w.EndObject();
}

void Mac::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "macaddress", Address);
    FieldOmitEmpty(w, "port_name", PortName);
    Field(w, "is_nic_default", IsNicDefault);
    w.EndObject();
}

void Subnet::WriteJson(json::Writer& w) const {
    w.BeginObject();
    Field(w, "network", Network);
    Field(w, "mask_bits", MaskBits);
    FieldOmitEmpty(w, "vrf_group_id", VrfGroupId);
    FieldOmitEmpty(w, "vrf_group", VrfGroup);
    FieldOmitEmpty(w, "category", Category);
    FieldOmitEmpty(w, "new_category", NewCategory);
    w.EndObject();
}

void PortLink::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "bond_port", BondPort);
    // Each bonded port is written as a Mac object; a team with no name and no members writes {}.
    FieldOmitEmpty(w, "bonded_ports", BondedPorts);
    w.EndObject();
}

}  // namespace quillet::types
