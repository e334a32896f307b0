// Tying port records to the services that own them.
#include <map>
#include <tuple>
#include <unordered_map>

#include "pkg/agent-types/types/service_ports.h"
#include "pkg/agent-types/types/services.h"

namespace quillet::types {

bool ServicePortsData::MatchToService(std::vector<ServicePortsData>& ports,
                                      const std::vector<ServiceData>& services) const {
    // The first service of each process id.
    std::unordered_map<int64_t, const ServiceData*> byPid;
    byPid.reserve(services.size());
    for (const ServiceData& svc : services) {
        if (svc.PID != 0) byPid.emplace(svc.PID, &svc);
    }
    bool all = true;
    for (ServicePortsData& p : ports) {
        auto it = p.ProcessId != 0 ? byPid.find(p.ProcessId) : byPid.end();
        if (it == byPid.end()) {
            all = false;
            continue;
        }
        const ServiceData& svc = *it->second;
        p.ServiceName = !svc.ProcessServiceName.empty() ? svc.ProcessServiceName : svc.ServiceName;
        if (!svc.ProcessServiceDisplayName.empty()) {
            p.ServiceDisplayName = svc.ProcessServiceDisplayName;
        } else if (!svc.DisplayName.empty() && svc.DisplayName != svc.ServiceName) {
            p.ServiceDisplayName = svc.DisplayName;
        } else {
            p.ServiceDisplayName = svc.ServiceName;
        }
        p.Found = true;
    }

    // Connections without a process id take the service of the first record
    // with one that uses the same port and protocol on the same or on any
    // local address. Records are indexed by (port, protocol, address) with
    // their list position, so the first candidate is the smallest position of
    // the exact-address and any-address keys.
    using Key = std::tuple<int64_t, std::string, std::string>;
    std::map<Key, size_t> first;
    auto note = [&](size_t i) {
        const ServicePortsData& r = ports[i];
        if (r.ProcessId == 0) return;
        auto [it, fresh] = first.emplace(Key{r.LocalPort, r.Protocol, r.LocalIP}, i);
        if (!fresh && i < it->second) it->second = i;
    };
    for (size_t i = 0; i < ports.size(); ++i) note(i);
    static const char* kAny[] = {"0.0.0.0", "::", "*"};
    for (size_t j = 0; j < ports.size(); ++j) {
        ServicePortsData& p = ports[j];
        if (p.Listening || p.ProcessId != 0) continue;
        size_t best = ports.size();
        auto consider = [&](const std::string& addr) {
            auto it = first.find(Key{p.LocalPort, p.Protocol, addr});
            if (it != first.end() && it->second < best) best = it->second;
        };
        consider(p.LocalIP);
        for (const char* any : kAny) consider(any);
        if (best == ports.size()) continue;
        const ServicePortsData& src = ports[best];
        p.ServiceName = src.ServiceName;
        p.ServiceDisplayName = src.ServiceDisplayName;
        p.ProcessId = src.ProcessId;
        p.Found = true;
        // Changed records are candidates for later ones.
        note(j);
    }
    return all;
}

}  // namespace quillet::types
