#include "pkg/agent-types/connectors/database/resources.h"

#include <algorithm>

#include "pkg/agent-types/connectors/database/driver.h"
#include "pkg/agent-types/connectors/database/host.h"
#include "pkg/agent-types/utils/hex.h"
#include "pkg/agent-types/utils/network.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/reader.h"

namespace quillet::database {

namespace {

const char kRelationDbInstance[] = "Database Instance";

bool SameIP(const std::string& a, const std::string& b) {
    auto x = utils::ParseIP(a), y = utils::ParseIP(b);
    return x && y && *x == *y;
}

}  // namespace

std::string getListenerIPAddress(const std::string& local, const std::string& address) {
    if (utils::IsValidIPAddress(local)) return local;
    if (utils::IsValidIPAddress(address)) return address;
    std::vector<std::string> ips = CurrentResolver().LookupHost(address);
    return ips.empty() ? "" : ips.front();
}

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
    const std::string name = getListenerFQDN("", address, "");
    if (!name.empty()) out.push_back(make("", name));
    const std::string ip = getListenerIPAddress("", address);
    if (!ip.empty()) out.push_back(make(ip, ""));
    std::string hostFqdn;
    if (!host.empty() && host != name && host != ip) {
        if (utils::IsValidIPAddress(host)) {
            out.push_back(make(host, ""));
        } else {
            out.push_back(make("", host));
            hostFqdn = host;
        }
    }
    if (!deviceName.empty() && deviceName != name && deviceName != hostFqdn) {
        if (utils::IsValidIPAddress(deviceName)) {
            out.push_back(make(deviceName, ""));
        } else {
            out.push_back(make("", deviceName));
        }
    }
    for (const std::string& n : CurrentResolver().LookupAddr(address)) {
        bool there = std::any_of(out.begin(), out.end(), [&](const types::Endpoint& e) {
            return e.IP.empty() && e.Port == port && e.Protocol == "TCP" && e.FQDN == n;
        });
        if (!there) out.push_back(make("", n));
    }
    return out;
}

bool eq(const types::Connection& a, const types::Connection& b) {
    return a.IP == b.IP && a.ListenerIP == b.ListenerIP && a.ListenerFQDN == b.ListenerFQDN &&
           a.Port == b.Port && a.Protocol == b.Protocol && a.Listener == b.Listener &&
           a.FQDN == b.FQDN && a.ProgramName == b.ProgramName &&
           a.DatabaseID.value_or(-1) == b.DatabaseID.value_or(-1);
}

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

Resources getResourcesLegacy(SQLDB& db, const std::string& deviceName, BasicInfo& info,
                             const DatabaseConfig* config,
                             const settings::LevelDataDiscoveryDB& spec) {
    const int kind = spec.DBType;
    const settings::ConnectionStringData cd = db.GetConnectionStringData();
    const bool ignoreLogins = config && config->IgnoreLoginNames;

    std::string instanceName = info.Instance.empty() ? cd.Instance : info.Instance;
    if (kind == 1 && instanceName.empty()) instanceName = "DEFAULT";
    const std::string host = (kind == 1 && !info.Hostname.empty()) ? info.Hostname : cd.Address;
    const std::string instanceId =
        kind == 1 ? "database_instance|" + instanceName + "|" + utils::ToUpper(host)
                  : "database_instance|" + instanceName;

    types::ResourceOutside instance;
    auto inst = std::make_shared<types::ResourceInside>();
    inst->Identifier = instanceId;
    if (kind == 1 && instanceName == "DEFAULT") inst->DefaultInstance = true;
    inst->Name = instanceName;
    inst->Category = {"Database Instance"};
    inst->VendorDefineType = "Database Instance";
    inst->NetworkAddress = cd.Address;
    inst->Version = info.Version;
    inst->DatabaseType = DatabaseTypeText(kind);
    instance.Resource = inst;
    if (spec.DeviceID > 0) {
        instance.DeviceRelations.push_back({spec.DeviceID, kRelationDbInstance, true});
    }
    instance.AppCompRelations.push_back({spec.AppCompID, kRelationDbInstance, true});
    instance.Endpoints = getEndpoints(info.Hostname.empty() ? info.IPAddress : info.Hostname,
                                      cd.Address, deviceName, cd.Port);
    if (kind == 1 && info.ExtraInfo) {
        const SysInfo& si = info.ExtraInfo->SysInfo;
        inst->CPUCount = si.CPUCount;
        inst->HyperthreadRatio = si.HyperthreadRatio;
        inst->PhysicalMemoryKb = si.PhysicalMemoryKb;
        inst->VirtualMemoryKb = si.VirtualMemoryKb;
        if (!si.SQLServerStartTime.IsZero()) inst->SQLServerStartTime = si.SQLServerStartTime;
        inst->AvailablePhysicalMemoryKb = info.ExtraInfo->SysMemory.AvailablePhysicalMemoryKb;
        inst->SystemMemoryStateDesc = info.ExtraInfo->SysMemory.SystemMemoryStateDesc;
    }
    int64_t defaultPort = 0;
    if (kind == 2) defaultPort = (cd.Port >= 1 && cd.Port <= 65535) ? cd.Port : 1521;

    Resources files, tablespaces, databases;
    std::map<int64_t, std::vector<std::string>> fileIds;
    std::map<int64_t, std::vector<const DBSize*>> sizes;
    std::vector<std::string> allFiles, allTablespaces, allDatabases;
    for (const DBSize& s : info.CommonInfo.DBSizes) {
        if (!s.DatabaseID) continue;
        if (kind == 1) {
            auto f = std::make_shared<types::ResourceInside>();
            f->Identifier =
                "file|" + utils::StringToMD5(s.Path) + "|" + s.DatabaseName + "|" + host;
            f->Category = {"Database File"};
            f->VendorDefineType = "Database File";
            f->Name = s.Name;
            f->RootResourceIdentifier = instanceId;
            f->DatabaseID = s.DatabaseID;
            f->Type = s.Type;
            f->Size = s.Size;
            f->Path = s.Path;
            if (!s.CreateDate.IsZero()) f->CreationDate = s.CreateDate;
            fileIds[*s.DatabaseID].push_back(f->Identifier);
            allFiles.push_back(f->Identifier);
            types::ResourceOutside o;
            o.Resource = f;
            files.push_back(std::move(o));
        }
        sizes[*s.DatabaseID].push_back(&s);
    }
    std::map<std::string, std::vector<std::string>> tablespaceIds;
    if (kind == 3) {
        for (const DBTablespace& t : info.CommonInfo.Tablespaces) {
            auto r = std::make_shared<types::ResourceInside>();
            r->Identifier = "tablespace|" + std::to_string(t.Oid) + "|" + instanceId;
            r->Category = {"Tablespace"};
            r->VendorDefineType = "Tablespace";
            r->Name = t.Name;
            r->RootResourceIdentifier = instanceId;
            r->Username = t.Username;
            r->Location = t.Location;
            r->Size = t.Size;
            tablespaceIds[t.Name].push_back(r->Identifier);
            allTablespaces.push_back(r->Identifier);
            types::ResourceOutside o;
            o.Resource = r;
            tablespaces.push_back(std::move(o));
        }
    }
    const std::string agentHost = AgentHostName();
    std::vector<std::string> agentIPs;
    bool agentIPsRead = false;
    for (const DBInfo& d : info.CommonInfo.Databases) {
        if (!d.ID) continue;
        auto r = std::make_shared<types::ResourceInside>();
        r->Identifier = "database|" + std::to_string(*d.ID) + "|" + instanceId;
        r->Category = {"Database"};
        r->VendorDefineType = "Database";
        r->Name = d.Name;
        r->RootResourceIdentifier = instanceId;
        r->Collate = d.Collate;
        if (!d.CreationDate.IsZero()) r->CreationDate = d.CreationDate;
        r->CompatibilityLevel = d.CompatibilityLevel;
        r->RecoveryModel = d.RecoveryModel;
        r->DatabaseID = d.ID;
        if (kind == 3) {
            r->Owner = d.Owner;
            r->LC_CType = d.LC_CType;
            r->IsTemplate = d.IsTemplate;
            r->AllowConnections = d.AllowConnections;
            r->ConnectionLimit = d.ConnectionLimit;
            r->LastSystemOID = d.LastSystemOID;
            r->FrozenIDS = d.FrozenIDS;
            r->MultixactIDS = d.MultixactIDS;
            r->Privileges = d.Privileges;
            if (!d.Tablespace.empty()) {
                r->Relations.push_back({"db_db_tablespace", true, tablespaceIds[d.Tablespace], ""});
            }
        }
        if (kind == 1) r->Relations.push_back({"db_db_file", true, fileIds[*d.ID], ""});
        const auto& mine = sizes[*d.ID];
        if (mine.size() == 1) {
            r->Type = mine[0]->Type;
            r->Size = mine[0]->Size;
            r->Path = mine[0]->Path;
        } else if (mine.size() > 1) {
            std::optional<int64_t> sum;
            for (const DBSize* s : mine) {
                if (s->Size) sum = sum.value_or(0) + *s->Size;
            }
            r->Size = sum;
        }
        types::ResourceOutside o;
        o.Resource = r;
        for (const DBConnection& c : info.CommonInfo.Connections) {
            if (!c.DatabaseID || *c.DatabaseID <= 0 || *c.DatabaseID != *d.ID) continue;
            types::Connection conn;
            const bool clientIsIP = utils::IsValidIPAddress(c.ClientAddress);
            if (clientIsIP) {
                conn.IP = c.ClientAddress;
                conn.ListenerIP = getListenerIPAddress(c.LocalAddress, cd.Address);
            } else {
                conn.FQDN = c.HostName;
                conn.ListenerFQDN = getListenerFQDN(c.LocalAddress, cd.Address, deviceName);
                if (conn.ListenerFQDN.empty()) {
                    conn.ListenerIP = getListenerIPAddress(c.LocalAddress, cd.Address);
                }
            }
            conn.Port = c.LocalPort;
            if (conn.IP.empty() && conn.FQDN.empty()) continue;
            if (conn.Port == cd.Port &&
                (conn.ListenerIP == cd.Address || conn.ListenerFQDN == cd.Address)) {
                if (!agentIPsRead) {
                    agentIPs = utils::GetAgentIPS();
                    agentIPsRead = true;
                }
                bool own = !agentHost.empty() && agentHost == conn.FQDN;
                if (clientIsIP) {
                    for (const std::string& a : agentIPs) own = own || SameIP(a, c.ClientAddress);
                }
                if (own) continue;
            }
            conn.Protocol = c.Transport;
            conn.Listener = true;
            conn.ProgramName = c.ProgramName;
            conn.DatabaseID = c.DatabaseID;
            conn.Count = 1;
            if (kind == 2 && defaultPort && conn.Port == 0) conn.Port = defaultPort;
            types::SessionDetails session{ignoreLogins ? "" : c.LoginName, c.NumReads, c.NumWrites,
                                          c.ConnectionID};
            auto same = std::find_if(o.Connections.begin(), o.Connections.end(),
                                     [&](const types::Connection& x) { return eq(x, conn); });
            if (same != o.Connections.end()) {
                same->Count++;
                same->Sessions.push_back(session);
                continue;
            }
            types::Endpoint ep;
            ep.IP = conn.ListenerIP;
            ep.Port = conn.Port;
            ep.Protocol = conn.Protocol;
            ep.FQDN = conn.ListenerFQDN;
            bool there = std::any_of(instance.Endpoints.begin(), instance.Endpoints.end(),
                                     [&](const types::Endpoint& e) {
                                         return e.IP == ep.IP && e.Port == ep.Port &&
                                                e.Protocol == ep.Protocol && e.FQDN == ep.FQDN;
                                     });
            if (!there) instance.Endpoints.push_back(ep);
            conn.Sessions.push_back(session);
            o.Connections.push_back(std::move(conn));
        }
        allDatabases.push_back(r->Identifier);
        databases.push_back(std::move(o));
    }
    inst->Relations.push_back({"db_instance_db", true, allDatabases, ""});
    inst->Relations.push_back({"db_instance_db_file", true, allFiles, ""});
    inst->Relations.push_back({"db_instance_db_tablespaces", true, allTablespaces, ""});

    Resources out;
    out.push_back(std::move(instance));
    for (auto* group : {&databases, &files, &tablespaces}) {
        for (auto& o : *group) out.push_back(std::move(o));
    }
    return out;
}

}  // namespace quillet::database

namespace quillet::database {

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
