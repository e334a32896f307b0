/*
 * Writes port records as JSON and chooses the service names that they report.
 * ServicePortsData::WriteJson always writes the discovered service and its display name. Each is
 * taken from the matched service fields first and from the S-prefixed stored texts otherwise. The
 * other members, and the nested listener, client and connectivity records, are omitted when empty.
 */
#include "pkg/agent-types/types/service_ports.h"

namespace quillet::types {

using json::Field;
using json::FieldOmitEmpty;

void ServicePortsConnectivity::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "local_ip", LocalIP);
    FieldOmitEmpty(w, "remote_ips", RemoteIPS);
    w.EndObject();
}

void ServicePortsListiners::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "listening_ip", ListeningIP);
    FieldOmitEmpty(w, "port", Port);
    FieldOmitEmpty(w, "protocol", Protocol);
    FieldOmitEmpty(w, "connectivity", Connectivity);
    w.EndObject();
}

void ServicePortsClients::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "port", Port);
    FieldOmitEmpty(w, "protocol", Protocol);
    FieldOmitEmpty(w, "connectivity", Connectivity);
    w.EndObject();
}

std::string ServicePortsData::DiscoveredService() const {
    // A matched ServiceName wins. Otherwise the stored text is used, which may itself be empty.
    return ServiceName.empty() ? SDiscoveredService : ServiceName;
}

std::string ServicePortsData::DiscoveredServiceDisplayName() const {
    std::string display =
        ServiceDisplayName.empty() ? SDiscoveredServiceDisplayName : ServiceDisplayName;
    // A display name equal to the service name is blanked; name "sshd" with display "sshd" gives
    // display "". The key is still written, because WriteJson uses Field for it.
    if (display == DiscoveredService()) display.clear();
    return display;
}

void ServicePortsData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "port_capture_time", SPortCaptureTime);
    FieldOmitEmpty(w, "clients", SClients);
    FieldOmitEmpty(w, "listeners", SListeners);
    Field(w, "discovered_service", DiscoveredService());
    Field(w, "discovered_service_display_name", DiscoveredServiceDisplayName());
    FieldOmitEmpty(w, "host_addresses", HostAddresses);
    w.EndObject();
}

}  // namespace quillet::types
