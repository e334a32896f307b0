// Ports of the host with the services that use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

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

    // The discovered service, its display name (empty when it equals the
    // name) and the host addresses as they are written.
    std::string DiscoveredService() const;
    std::string DiscoveredServiceDisplayName() const;
    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
