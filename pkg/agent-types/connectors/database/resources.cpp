// The endpoints and listeners of the resource records, and the records as
// the payload carries them.
#include "pkg/agent-types/connectors/database/resources.h"

#include <algorithm>

#include "pkg/agent-types/utils/network.h"
#include "pkg/nvx-shared/json/reader.h"

namespace quillet::database {

// The local address wins when it is an IP. Otherwise the configured address is used when it is
// one. Otherwise the first address the resolver gives for it is used, or empty when the lookup
// finds none.
std::string getListenerIPAddress(const std::string& local, const std::string& address) {
    if (utils::IsValidIPAddress(local)) return local;
    if (utils::IsValidIPAddress(address)) return address;
    std::vector<std::string> ips = CurrentResolver().LookupHost(address);
    return ips.empty() ? "" : ips.front();
}

// A local value that is a non-empty name is kept. An IP address becomes its first reverse-lookup
// name, or deviceName when there is none or it is empty. Any other address, such as a host name,
// is returned unchanged.
std::string getListenerFQDN(const std::string& local, const std::string& address,
                            const std::string& deviceName) {
    if (!local.empty() && !utils::IsValidIPAddress(local)) return local;
    if (utils::IsValidIPAddress(address)) {
        std::vector<std::string> names = CurrentResolver().LookupAddr(address);
        return names.empty() || names.front().empty() ? deviceName : names.front();
    }
    return address;
}

std::vector<types::Endpoint> getEndpoints(const std::string& host, const std::string& address,
                                          const std::string& deviceName, int64_t port) {
    std::vector<types::Endpoint> out;
    auto make = [&](const std::string& ip, const std::string& fqdn) {
        types::Endpoint e;
        e.IP = ip;
        e.FQDN = fqdn;
        e.Port = port;
        e.Protocol = "TCP";
        return e;
    };
    // With no local value or device name, this is the first reverse name of an IP address, or the
    // address itself when it is a name.
    const std::string name = getListenerFQDN("", address, "");
    if (!name.empty()) out.push_back(make("", name));
    const std::string ip = getListenerIPAddress("", address);
    if (!ip.empty()) out.push_back(make(ip, ""));
    std::string hostFqdn;
    // The host is left out when it equals the address's name or IP, so it is not listed twice.
    if (!host.empty() && host != name && host != ip) {
        if (utils::IsValidIPAddress(host)) {
            out.push_back(make(host, ""));
        } else {
            out.push_back(make("", host));
            hostFqdn = host;
        }
    }
    // The device name is checked against the address's name and a host kept as a name, not against
    // the address's IP.
    if (!deviceName.empty() && deviceName != name && deviceName != hostFqdn) {
        if (utils::IsValidIPAddress(deviceName)) {
            out.push_back(make(deviceName, ""));
        } else {
            out.push_back(make("", deviceName));
        }
    }
    // Only names not already present as a bare FQDN endpoint on this port are added.
    for (const std::string& n : CurrentResolver().LookupAddr(address)) {
        bool there = std::any_of(out.begin(), out.end(), [&](const types::Endpoint& e) {
            return e.IP.empty() && e.Port == port && e.Protocol == "TCP" && e.FQDN == n;
        });
        if (!there) out.push_back(make("", n));
    }
    return out;
}

// Count and Sessions are not compared, so connections that differ only in those are equal; a
// missing DatabaseID compares as -1.
bool eq(const types::Connection& a, const types::Connection& b) {
    return a.IP == b.IP && a.ListenerIP == b.ListenerIP && a.ListenerFQDN == b.ListenerFQDN &&
           a.Port == b.Port && a.Protocol == b.Protocol && a.Listener == b.Listener &&
           a.FQDN == b.FQDN && a.ProgramName == b.ProgramName &&
           a.DatabaseID.value_or(-1) == b.DatabaseID.value_or(-1);
}

// An unreadable inventory gives no records. Otherwise the spec's component and type are stamped on
// it, and an empty instance name is taken from the connection string.
Resources genericGetResources(types::DiscoveryTarget& target, SQLDB& db,
                              const std::string& deviceName, const DatabaseConfig* config,
                              const settings::LevelDataDiscoveryDB& spec) {
    std::shared_ptr<BasicInfo> info = db.GetBasicInfo(target);
    if (!info) return {};
    info->AppCompID = spec.AppCompID;
    if (info->Instance.empty()) info->Instance = db.GetConnectionStringData().Instance;
    info->DBType = spec.DBType;
    return getResourcesLegacy(db, deviceName, *info, config, spec);
}

// Goes through JSON to get plain maps. A parse failure or a non-list gives an empty vector, and
// one item that is not an object empties the whole result.
std::vector<std::map<std::string, json::Value>> ConvertResourcesToPayload(const Resources& list) {
    std::vector<std::map<std::string, json::Value>> out;
    auto parsed = json::Parse(json::Encode(list));
    if (!parsed.ok()) return out;
    const json::Value::List* items = parsed.value().AsList();
    if (!items) return out;
    for (const json::Value& item : *items) {
        const json::Value::Map* m = item.AsMap();
        if (!m) return {};
        out.push_back(*m);
    }
    return out;
}

}  // namespace quillet::database
