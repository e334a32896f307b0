// Ports of the host with the services that use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pkg/nvx-shared/json/writer.h"

namespace quillet::settings {
struct Settings;
}

namespace quillet::types {

struct ServiceData;

// Ignore-list tests of port records: a port in the list; a text in the list
// (exactly or ignoring case). An empty text is never listed, and blank
// entries list nothing.
bool PortListed(const std::vector<int>& list, int64_t port);
bool TextListed(const std::vector<std::string>& list, const std::string& value, bool ignoreCase);

struct ServicePortsConnectivity {
    std::string LocalIP;
    // Each remote address with its connection count.
    std::vector<std::string> RemoteIPS;

    void WriteJson(json::Writer& w) const;
};

struct ServicePortsListiners {
    std::string ListeningIP;
    int64_t Port = 0;
    std::string Protocol;
    std::vector<ServicePortsConnectivity> Connectivity;

    void WriteJson(json::Writer& w) const;
};

struct ServicePortsClients {
    int64_t Port = 0;
    std::string Protocol;
    std::vector<ServicePortsConnectivity> Connectivity;

    void WriteJson(json::Writer& w) const;
};

struct ServicePortsData {
    bool AlternatePid = false;
    std::string LocalIP;
    int64_t LocalPort = 0;
    std::string RemoteIP;
    int64_t RemotePort = 0;
    std::vector<std::string> RemoteIps;
    bool Listening = false;
    int64_t ProcessId = 0;
    std::string ServiceName;
    std::string ServiceDisplayName;
    std::string ServicePath;
    bool IsTcp6 = false;
    bool ListenerProcessed = false;
    std::string Protocol;  // "tcp" or "udp"
    bool Found = false;
    std::string HostAddresses;
    bool IsUnix = false;
    std::string SPortCaptureTime;
    std::vector<ServicePortsClients> SClients;
    std::vector<ServicePortsListiners> SListeners;
    int64_t SPort = 0;
    std::string SListeningIp;
    std::string SRemoteIp;
    std::string SDiscoveredService;
    std::string SDiscoveredServiceDisplayName;
    std::string SRemoteIps;
    std::string SRemotePortTime;
    std::string SHostAddresses;

    // One netstat line (trimmed) cut into this record: the Windows layout
    // (protocol, local, remote, state, process id) or the unix one (protocol,
    // queues, local, remote, state, "pid/name"), the address and port split at
    // sep. False when it is no port line or the ignore settings drop it.
    bool Parse(const settings::Settings& s, const std::string& line, bool unixLayout, char sep);
    // The second half of Parse: fills the record from the cut fields.
    bool ParseRaw(const settings::Settings& s, const std::string& line, bool tcp, bool tcp6,
                  const std::string& localIP, int64_t localPort, const std::string& remoteIP,
                  int64_t remotePort, const std::string& state, int64_t pid,
                  const std::string& processName, bool unixLayout);
    // Ties port records to services: by process id, then connections without
    // one to the listener of their local port. True when every record found a
    // service by its process id. The record it is called on is not used.
    bool MatchToService(std::vector<ServicePortsData>& ports,
                        const std::vector<ServiceData>& services) const;

    // The discovered service, its display name (empty when it equals the
    // name) and the host addresses as they are written.
    std::string DiscoveredService() const;
    std::string DiscoveredServiceDisplayName() const;
    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
