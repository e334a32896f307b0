// Raw port entries into one record per service and role: listeners with the
// remote addresses that reach them, clients with the remote addresses they
// reach, each address with its connection count.
//
// Every lookup goes through an index built as the result grows, so the work
// grows with n log n in the number of entries.
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/time.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::common {

namespace {

using types::ServicePortsConnectivity;
using types::ServicePortsData;

bool Listed(const std::vector<std::string>& list, const std::string& value) {
    return types::TextListed(list, value, true);
}

std::string AnyAddress(bool ipv6) {
    return ipv6 ? "::" : "0.0.0.0";
}

std::string LocalAddress(const ServicePortsData& e) {
    return e.LocalIP == "*" ? AnyAddress(e.IsTcp6) : e.LocalIP;
}

std::string CaptureTime() {
    types::CivilTime c = types::Time::NowUTC().Civil();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

using Names = std::pair<std::string, std::string>;  // service name, display name

Names NamesOf(const ServicePortsData& e) {
    return {e.ServiceName, e.ServiceDisplayName};
}

// The remote-address counts of every connectivity list of the result, found
// by owner (a listener or a client), local address and remote address.
class Counts {
  public:
    // Counts one connection of remote (already in its written form) from
    // local into the owner's list.
    void Add(const std::string& owner, std::vector<ServicePortsConnectivity>& list,
             const std::string& local, const std::string& remote, bool ipv6) {
        std::string connKey = owner + '\x1f' + local;
        auto conn = conns_.find(connKey);
        if (conn == conns_.end()) {
            ServicePortsConnectivity c;
            c.LocalIP = local;
            c.RemoteIPS.push_back(formatRemoteIPCount(remote, 1, ipv6));
            list.push_back(std::move(c));
            conns_.emplace(connKey, list.size() - 1);
            remotes_.emplace(connKey + '\x1f' + remote, Slot{0, 1});
            return;
        }
        ServicePortsConnectivity& c = list[conn->second];
        auto [slot, fresh] =
            remotes_.emplace(connKey + '\x1f' + remote, Slot{c.RemoteIPS.size(), 1});
        if (fresh) {
            c.RemoteIPS.push_back(formatRemoteIPCount(remote, 1, ipv6));
            return;
        }
        slot->second.count++;
        c.RemoteIPS[slot->second.index] = formatRemoteIPCount(remote, slot->second.count, ipv6);
    }

  private:
    struct Slot {
        size_t index;
        int64_t count;
    };
    std::unordered_map<std::string, size_t> conns_;
    std::unordered_map<std::string, Slot> remotes_;
};

std::string Owner(char kind, size_t entry, size_t item) {
    return std::string(1, kind) + std::to_string(entry) + '.' + std::to_string(item);
}

// Keeps the first (smallest) position of a key.
template <class Map, class Key, class Value>
void KeepFirst(Map& map, const Key& key, const Value& value) {
    auto [it, fresh] = map.emplace(key, value);
    if (!fresh && value < it->second) it->second = value;
}

// Entries that no service owns take the names of their processes, also when
// no service was found at all.
void NameByProcesses(const std::vector<types::ServiceData>& services,
                     const std::vector<types::Process>& processes,
                     std::vector<ServicePortsData>& raw) {
    const bool all = !services.empty() && ServicePortsData{}.MatchToService(raw, services);
    if (all || raw.empty()) return;
    std::unordered_map<int64_t, std::vector<size_t>> byPid;
    for (size_t i = 0; i < raw.size(); ++i) byPid[raw[i].ProcessId].push_back(i);
    for (const types::Process& proc : processes) {
        auto hit = byPid.find(proc.PID);
        if (hit == byPid.end()) continue;
        auto svc = proc.ToService();
        for (size_t i : hit->second) {
            ServicePortsData& e = raw[i];
            if (!e.ServiceDisplayName.empty()) continue;
            if (e.ServiceName.empty()) e.ServiceName = svc->ServiceName;
            e.ServiceDisplayName = svc->DisplayName;
            e.ServicePath = proc.ExecutablePath;
        }
    }
}

// The result of one port table, built in two passes: every listener joins
// the entry of its names (or starts one of its own), then every connection
// is counted at a listener it reached or as a client of an entry of its
// names. Each entry's position, listener and client is found through an index
// of its own.
class Aggregation {
  public:
    explicit Aggregation(const settings::Settings& s)
        : ig_(s.Ignore), lists_(s.Lists), now_(CaptureTime()) {}

    std::vector<ServicePortsData> Run(const std::vector<ServicePortsData>& raw) {
        for (const ServicePortsData& src : raw) {
            if (src.Listening && !Skipped(src)) AddListener(src);
        }
        for (const ServicePortsData& src : raw) {
            if (src.Listening || Skipped(src) || RemoteIgnored(src)) continue;
            const std::string local = LocalAddress(src);
            const std::string remote = src.RemoteIP == "*" ? AnyAddress(src.IsTcp6) : src.RemoteIP;
            if (!CountAtListener(src, local, remote)) CountAsClient(src, local, remote);
        }
        return std::move(out_);
    }

  private:
    // (protocol, port, listening address); (names, protocol, port).
    using ListenKey = std::tuple<std::string, int64_t, std::string>;
    using ClientKey = std::tuple<Names, std::string, int64_t>;

    // Entries without a port, from ignored local addresses, or on ignored
    // ports.
    bool Skipped(const ServicePortsData& e) const {
        if (e.Listening ? e.LocalPort == 0 : e.RemotePort == 0) return true;
        if (!e.Listening && Listed(lists_.IgnoredRemoteIps, e.LocalIP)) return true;
        return types::PortListed(lists_.WinListeningPorts, e.LocalPort) ||
               types::PortListed(lists_.WinRemotePorts, e.RemotePort);
    }

    bool RemoteIgnored(const ServicePortsData& e) const {
        return Listed(ig_.IgnoreRemoteIps, e.RemoteIP) ||
               Listed(lists_.IgnoredRemoteIps, e.RemoteIP);
    }

    // A listener into the first entry of the same names; unnamed ones and
    // the first of a pair of names start an entry.
    void AddListener(const ServicePortsData& src) {
        ServicePortsData e = src;
        e.SPortCaptureTime = now_;
        types::ServicePortsListiners l;
        l.ListeningIP = LocalAddress(e);
        l.Port = e.LocalPort;
        l.Protocol = e.Protocol;
        ListenKey key{l.Protocol, l.Port, l.ListeningIP};
        const bool named = !utils::IsBlank(e.ServiceDisplayName) || !utils::IsBlank(e.ServiceName);
        auto same = named ? namedEntry_.find(NamesOf(e)) : namedEntry_.end();
        if (same != namedEntry_.end()) {
            auto& target = out_[same->second].SListeners;
            target.push_back(std::move(l));
            KeepFirst(listeners_, key, std::make_pair(same->second, target.size() - 1));
            return;
        }
        e.SListeners.push_back(std::move(l));
        out_.push_back(std::move(e));
        size_t k = out_.size() - 1;
        if (named) namedEntry_.emplace(NamesOf(out_[k]), k);
        KeepFirst(listeners_, key, std::make_pair(k, size_t{0}));
        NoteEntry(k);
    }

    // Notes an entry as one that may take the clients of its names,
    // protocol and own local port.
    void NoteEntry(size_t k) {
        const ServicePortsData& e = out_[k];
        KeepFirst(hosts_, ClientKey{NamesOf(e), e.Protocol, e.LocalPort}, k);
    }

    // Inbound: counted at the first listener on this port, on any or on this
    // address; false when there is none.
    bool CountAtListener(const ServicePortsData& src, const std::string& local,
                         const std::string& remote) {
        std::pair<size_t, size_t> best{SIZE_MAX, SIZE_MAX};
        for (const std::string& addr : {AnyAddress(src.IsTcp6), src.LocalIP}) {
            auto it = listeners_.find(ListenKey{src.Protocol, src.LocalPort, addr});
            if (it != listeners_.end() && it->second < best) best = it->second;
        }
        if (best.first == SIZE_MAX) return false;
        auto& l = out_[best.first].SListeners[best.second];
        counts_.Add(Owner('L', best.first, best.second), l.Connectivity, local, remote, src.IsTcp6);
        return true;
    }

    // Outbound: counted at the first entry of the same names that has this
    // client already or that may take it; an entry of its own otherwise.
    void CountAsClient(const ServicePortsData& src, const std::string& local,
                       const std::string& remote) {
        ClientKey ck{NamesOf(src), src.Protocol, src.RemotePort};
        auto client = clients_.find(ck);
        auto host = hosts_.find(ck);
        size_t clientEntry = client != clients_.end() ? client->second.first : SIZE_MAX;
        size_t hostEntry = host != hosts_.end() ? host->second : SIZE_MAX;
        if (clientEntry != SIZE_MAX && clientEntry <= hostEntry) {
            auto& c = out_[clientEntry].SClients[client->second.second];
            counts_.Add(Owner('C', clientEntry, client->second.second), c.Connectivity, local,
                        remote, src.IsTcp6);
            return;
        }
        types::ServicePortsClients c;
        c.Port = src.RemotePort;
        c.Protocol = src.Protocol;
        size_t k = hostEntry;
        if (k == SIZE_MAX) {
            ServicePortsData e = src;
            e.SPortCaptureTime = now_;
            out_.push_back(std::move(e));
            k = out_.size() - 1;
            NoteEntry(k);
        }
        auto& target = out_[k].SClients;
        target.push_back(std::move(c));
        counts_.Add(Owner('C', k, target.size() - 1), target.back().Connectivity, local, remote,
                    src.IsTcp6);
        KeepFirst(clients_, ck, std::make_pair(k, target.size() - 1));
    }

    const settings::Ignore& ig_;
    const settings::Lists& lists_;
    const std::string now_;
    std::vector<ServicePortsData> out_;
    Counts counts_;
    // Result position of the first entry of each pair of names (named only).
    std::map<Names, size_t> namedEntry_;
    // (entry, listener) of the first listener of a key.
    std::map<ListenKey, std::pair<size_t, size_t>> listeners_;
    // (entry, client) of the first client of a key.
    std::map<ClientKey, std::pair<size_t, size_t>> clients_;
    // First entry that may take a client of (names, protocol, own local port).
    std::map<ClientKey, size_t> hosts_;
};

}  // namespace

std::string formatRemoteIPCount(const std::string& address, int64_t count, bool ipv6) {
    const std::string& a = address == "*" ? AnyAddress(ipv6) : address;
    return a + ";" + std::to_string(count);
}

std::vector<ServicePortsData> CommonModule::ProcessServicePorts(
    const std::vector<types::ServiceData>& services, const std::vector<types::IP>&,
    const std::vector<types::Process>* processes, std::vector<ServicePortsData>& raw) {
    if (processes) NameByProcesses(services, *processes, raw);
    return Aggregation(*Settings).Run(raw);
}

}  // namespace quillet::common
