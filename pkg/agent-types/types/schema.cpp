/*
 * Writes the network and blade records declared alongside into the payload JSON. Each WriteJson
 * opens one object, writes its members in a fixed order and closes it. Most members go through
 * FieldOmitEmpty, while a few use Field and so appear even when empty or false. Nested records and
 * lists are handed to the same helpers.
 */
#include "pkg/agent-types/types/schema.h"

namespace quillet::types {

using json::Field;
using json::FieldOmitEmpty;

void ServiceProfile::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "ucsmanager", UcsManager);
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "dn", Dn);
    FieldOmitEmpty(w, "desc", Desc);
    FieldOmitEmpty(w, "operstate", OperState);
    FieldOmitEmpty(w, "assignstate", AssignState);
    FieldOmitEmpty(w, "uuid", Uuid);
    w.EndObject();
}

void CLLDP::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "dpNeighborIndex", DpNeighborIndex);
    FieldOmitEmpty(w, "dpType", DpType);
    FieldOmitEmpty(w, "localPortId", LocalPortID);
    FieldOmitEmpty(w, "remoteChassisId", RemoteChassisID);
    FieldOmitEmpty(w, "remoteChassisIdType", RemoteChassisIDType);
    FieldOmitEmpty(w, "remoteIP", RemoteIP);
    FieldOmitEmpty(w, "remotePlatform", RemotePlatform);
    FieldOmitEmpty(w, "remotePort", RemotePort);
    FieldOmitEmpty(w, "remoteSysDesc", RemoteSysDesc);
    FieldOmitEmpty(w, "remoteSysName", RemoteSysName);
    w.EndObject();
}

void RemotePort::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // Both protocol entries use Field, so even an unfilled RemotePort yields two objects, each
    // without members, since every CLLDP member is omitted when empty.
    Field(w, "cdp", CDP);
    Field(w, "lldp", LLDP);
    w.EndObject();
}

void Port::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // Keys differ from member names, for example AllocatedPort is written as parent_port. IPs and
    // IPMasks are never written.
    FieldOmitEmpty(w, "parent_port", AllocatedPort);
    FieldOmitEmpty(w, "parent_port_device", AllocatedPortDevice);
    FieldOmitEmpty(w, "description", Description);
    FieldOmitEmpty(w, "discovered_type", DiscoveredType);
    FieldOmitEmpty(w, "duplex", Duplex);
    FieldOmitEmpty(w, "global_type", GlobalType);
    // The dot is part of the key text, so this is one flat key, not a nested path.
    FieldOmitEmpty(w, "interface.index", InterfaceIndex);
    FieldOmitEmpty(w, "lastchange", Lastchange);
    FieldOmitEmpty(w, "mac", Mac);
    FieldOmitEmpty(w, "mtu", MTU);
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "port", Port);
    FieldOmitEmpty(w, "port_type", PortType);
    FieldOmitEmpty(w, "pvid", Pvid);
    FieldOmitEmpty(w, "remote_port_array", RemotePortArray);
    FieldOmitEmpty(w, "speed", Speed);
    // Up and UpAdmin use Field, so they appear in every port object even when unset.
    Field(w, "up", Up);
    Field(w, "up_admin", UpAdmin);
    FieldOmitEmpty(w, "vlan", Vlan);
    FieldOmitEmpty(w, "vlans", Vlans);
    FieldOmitEmpty(w, "vrf_member", VRFMember);
    FieldOmitEmpty(w, "slave_ports", SlavePorts);
    w.EndObject();
}

void VLAN::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "number", Number);
    FieldOmitEmpty(w, "name", Name);
    w.EndObject();
}

void VRF::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "routes", Routes);
    w.EndObject();
}

void NetDiscoIP::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // Both addresses use Field and are written even when empty.
    Field(w, "macaddress", MACAddress);
    Field(w, "ipaddress", IPAddress);
    w.EndObject();
}

}  // namespace quillet::types
