// The resource records of one reached instance, from its inventory: the
// instance, its databases with the client connections seen on them, and the
// database files (SQL Server) and tablespaces (PostgreSQL).
#include <algorithm>

#include "pkg/agent-types/connectors/database/driver.h"
#include "pkg/agent-types/connectors/database/host.h"
#include "pkg/agent-types/connectors/database/resources.h"
#include "pkg/agent-types/utils/hex.h"
#include "pkg/agent-types/utils/network.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::database {

namespace {

// The same label serves the instance's device relation and its application-component relation.
const char kRelationDbInstance[] = "Database Instance";

// Compares parsed addresses rather than text, so two spellings of one address match; text that
// does not parse never matches.
bool SameIP(const std::string& a, const std::string& b) {
    auto x = utils::ParseIP(a), y = utils::ParseIP(b);
    return x && y && *x == *y;
}

// The records of one instance (kind 1 SQL Server, 2 Oracle, 3 PostgreSQL),
// built in this order: the instance, the database files with the sizes of
// each database, the tablespaces, the databases with their connections, and
// the instance's relations to all of them.
class ResourceBuilder {
  public:
    // ignoreLogins_ is false when there is no config. The connection string data is copied once
    // here and read by every later step.
    ResourceBuilder(SQLDB& db, const std::string& deviceName, BasicInfo& info,
                    const DatabaseConfig* config, const settings::LevelDataDiscoveryDB& spec)
        : deviceName_(deviceName),
          info_(info),
          spec_(spec),
          kind_(spec.DBType),
          cd_(db.GetConnectionStringData()),
          ignoreLogins_(config && config->IgnoreLoginNames) {}

    // The order is needed. BuildFiles uses host_ and instanceId_ from BuildInstance.
    // DatabaseRecord reads fileIds_, sizes_ and tablespaceIds_ filled before it. Connections add
    // endpoints to instance_ as they are built.
    Resources Build() {
        BuildInstance();
        BuildFiles();
        if (kind_ == 3) BuildTablespaces();
        BuildDatabases();
        // All three relations are added even when their lists are empty, e.g. no file list outside
        // SQL Server.
        inst_->Relations.push_back({"db_instance_db", true, allDatabases_, ""});
        inst_->Relations.push_back({"db_instance_db_file", true, allFiles_, ""});
        inst_->Relations.push_back({"db_instance_db_tablespaces", true, allTablespaces_, ""});
        Resources out;
        // The output order is instance, databases, files, tablespaces, which differs from the
        // build order.
        out.push_back(std::move(instance_));
        for (auto* group : {&databases_, &files_, &tablespaces_}) {
            for (auto& o : *group) out.push_back(std::move(o));
        }
        return out;
    }

  private:
    // The instance's name and host and the identifier they make; a SQL
    // Server instance without a name is the default one, known by the
    // server's own host name.
    void NameInstance() {
        // The inventory's name wins over the connection string's. "DEFAULT" is used only when both
        // are empty, and only for SQL Server.
        instanceName_ = info_.Instance.empty() ? cd_.Instance : info_.Instance;
        if (kind_ == 1 && instanceName_.empty()) instanceName_ = "DEFAULT";
        // E.g. SQL Server "SALES" on host db1 gives "database_instance|SALES|DB1"; other kinds
        // give just "database_instance|ORCL".
        host_ = (kind_ == 1 && !info_.Hostname.empty()) ? info_.Hostname : cd_.Address;
        instanceId_ = kind_ == 1
                          ? "database_instance|" + instanceName_ + "|" + utils::ToUpper(host_)
                          : "database_instance|" + instanceName_;
    }

    void BuildInstance() {
        NameInstance();
        inst_ = std::make_shared<types::ResourceInside>();
        inst_->Identifier = instanceId_;
        // This also holds for an instance whose own name is "DEFAULT".
        if (kind_ == 1 && instanceName_ == "DEFAULT") inst_->DefaultInstance = true;
        inst_->Name = instanceName_;
        inst_->Category = {"Database Instance"};
        inst_->VendorDefineType = "Database Instance";
        inst_->NetworkAddress = cd_.Address;
        inst_->Version = info_.Version;
        inst_->DatabaseType = DatabaseTypeText(kind_);
        instance_.Resource = inst_;
        // A device relation needs a positive device id; the application-component relation is
        // always added.
        if (spec_.DeviceID > 0) {
            instance_.DeviceRelations.push_back({spec_.DeviceID, kRelationDbInstance, true});
        }
        instance_.AppCompRelations.push_back({spec_.AppCompID, kRelationDbInstance, true});
        // The host passed is the inventory's host name, else its IP address.
        instance_.Endpoints =
            getEndpoints(info_.Hostname.empty() ? info_.IPAddress : info_.Hostname, cd_.Address,
                         deviceName_, cd_.Port);
        if (kind_ == 1 && info_.ExtraInfo) TakeServerFigures(*info_.ExtraInfo);
        // For Oracle an out-of-range port, e.g. 0, becomes 1521, which later fills connections
        // that report no port.
        if (kind_ == 2) defaultPort_ = (cd_.Port >= 1 && cd_.Port <= 65535) ? cd_.Port : 1521;
    }

    // The processors, memory and start time of a SQL Server's host.
    void TakeServerFigures(const ExtraInfo& extra) {
        const SysInfo& si = extra.SysInfo;
        inst_->CPUCount = si.CPUCount;
        inst_->HyperthreadRatio = si.HyperthreadRatio;
        inst_->PhysicalMemoryKb = si.PhysicalMemoryKb;
        inst_->VirtualMemoryKb = si.VirtualMemoryKb;
        if (!si.SQLServerStartTime.IsZero()) inst_->SQLServerStartTime = si.SQLServerStartTime;
        inst_->AvailablePhysicalMemoryKb = extra.SysMemory.AvailablePhysicalMemoryKb;
        inst_->SystemMemoryStateDesc = extra.SysMemory.SystemMemoryStateDesc;
    }

    // The size rows by database; a record of each file of a SQL Server.
    void BuildFiles() {
        // Size rows without a database id are skipped entirely: they get no file record and count
        // toward no size. sizes_ keeps pointers into info_, so info_ must outlive Build.
        for (const DBSize& s : info_.CommonInfo.DBSizes) {
            if (!s.DatabaseID) continue;
            if (kind_ == 1) AddFile(s);
            sizes_[*s.DatabaseID].push_back(&s);
        }
    }

    void AddFile(const DBSize& s) {
        auto f = std::make_shared<types::ResourceInside>();
        // The identifier has the form "file|<md5 of path>|sales|<host_>", so the same path under
        // another host gets another identifier.
        f->Identifier = "file|" + utils::StringToMD5(s.Path) + "|" + s.DatabaseName + "|" + host_;
        f->Category = {"Database File"};
        f->VendorDefineType = "Database File";
        f->Name = s.Name;
        f->RootResourceIdentifier = instanceId_;
        f->DatabaseID = s.DatabaseID;
        f->Type = s.Type;
        f->Size = s.Size;
        f->Path = s.Path;
        if (!s.CreateDate.IsZero()) f->CreationDate = s.CreateDate;
        // Keyed by database id, these feed that database's db_db_file relation.
        fileIds_[*s.DatabaseID].push_back(f->Identifier);
        allFiles_.push_back(f->Identifier);
        types::ResourceOutside o;
        o.Resource = f;
        files_.push_back(std::move(o));
    }

    void BuildTablespaces() {
        for (const DBTablespace& t : info_.CommonInfo.Tablespaces) {
            auto r = std::make_shared<types::ResourceInside>();
            // Identified by oid but indexed by name below, because a database names its
            // tablespace.
            r->Identifier = "tablespace|" + std::to_string(t.Oid) + "|" + instanceId_;
            r->Category = {"Tablespace"};
            r->VendorDefineType = "Tablespace";
            r->Name = t.Name;
            r->RootResourceIdentifier = instanceId_;
            r->Username = t.Username;
            r->Location = t.Location;
            r->Size = t.Size;
            tablespaceIds_[t.Name].push_back(r->Identifier);
            allTablespaces_.push_back(r->Identifier);
            types::ResourceOutside o;
            o.Resource = r;
            tablespaces_.push_back(std::move(o));
        }
    }

    void BuildDatabases() {
        agentHost_ = AgentHostName();
        // Databases without an id are skipped, together with their connections.
        for (const DBInfo& d : info_.CommonInfo.Databases) {
            if (!d.ID) continue;
            types::ResourceOutside o;
            o.Resource = DatabaseRecord(d);
            for (const DBConnection& c : info_.CommonInfo.Connections) {
                // Connections with no, zero or negative database id, or another database's id, are
                // not attached here.
                if (!c.DatabaseID || *c.DatabaseID <= 0 || *c.DatabaseID != *d.ID) continue;
                AddConnection(o, c);
            }
            allDatabases_.push_back(o.Resource->Identifier);
            databases_.push_back(std::move(o));
        }
    }

    std::shared_ptr<types::ResourceInside> DatabaseRecord(const DBInfo& d) {
        auto r = std::make_shared<types::ResourceInside>();
        r->Identifier = "database|" + std::to_string(*d.ID) + "|" + instanceId_;
        r->Category = {"Database"};
        r->VendorDefineType = "Database";
        r->Name = d.Name;
        r->RootResourceIdentifier = instanceId_;
        r->Collate = d.Collate;
        if (!d.CreationDate.IsZero()) r->CreationDate = d.CreationDate;
        r->CompatibilityLevel = d.CompatibilityLevel;
        r->RecoveryModel = d.RecoveryModel;
        r->DatabaseID = d.ID;
        if (kind_ == 3) TakePostgresFields(*r, d);
        // operator[] makes an empty entry, so a database without files still gets the relation,
        // with an empty list.
        if (kind_ == 1) r->Relations.push_back({"db_db_file", true, fileIds_[*d.ID], ""});
        TakeSize(*r, sizes_[*d.ID]);
        return r;
    }

    void TakePostgresFields(types::ResourceInside& r, const DBInfo& d) {
        // Copies the PostgreSQL part of the database row into the record's PostgresDatabaseFacts
        // base.
        static_cast<types::PostgresDatabaseFacts&>(r) = d;
        if (!d.Tablespace.empty()) {
            // A tablespace name with no record also gives the relation an empty list.
            r.Relations.push_back({"db_db_tablespace", true, tablespaceIds_[d.Tablespace], ""});
        }
    }

    // One size row is the database's type, size and path; several are the
    // sum of the sizes they know.
    static void TakeSize(types::ResourceInside& r, const std::vector<const DBSize*>& mine) {
        // Several rows leave Type and Path unset. E.g. sizes 8096000, none and 80960 sum to
        // 8176960. If every row lacks a size, Size stays empty.
        if (mine.size() == 1) {
            r.Type = mine[0]->Type;
            r.Size = mine[0]->Size;
            r.Path = mine[0]->Path;
        } else if (mine.size() > 1) {
            std::optional<int64_t> sum;
            for (const DBSize* s : mine) {
                if (s->Size) sum = sum.value_or(0) + *s->Size;
            }
            r.Size = sum;
        }
    }

    // A client connection of the database, unless it has no address or is
    // the agent's own; one like an earlier one is counted with it.
    void AddConnection(types::ResourceOutside& o, const DBConnection& c) {
        types::Connection conn = Addresses(c);
        // A client known by neither address nor host name is dropped.
        if (conn.IP.empty() && conn.FQDN.empty()) return;
        if (FromAgent(conn, c)) return;
        conn.Protocol = c.Transport;
        conn.Listener = true;
        conn.ProgramName = c.ProgramName;
        conn.DatabaseID = c.DatabaseID;
        conn.Count = 1;
        if (kind_ == 2 && defaultPort_ && conn.Port == 0) conn.Port = defaultPort_;
        // The login name is blanked when the config says to ignore it.
        types::SessionDetails session{ignoreLogins_ ? "" : c.LoginName, c.NumReads, c.NumWrites,
                                      c.ConnectionID};
        // Because eq ignores Count and Sessions, twins merge: a second one from the same client,
        // listener and port raises Count to 2 and adds its session. Only the first adds an
        // endpoint.
        auto same = std::find_if(o.Connections.begin(), o.Connections.end(),
                                 [&](const types::Connection& x) { return eq(x, conn); });
        if (same != o.Connections.end()) {
            same->Count++;
            same->Sessions.push_back(session);
            return;
        }
        AddEndpoint(conn);
        conn.Sessions.push_back(session);
        o.Connections.push_back(std::move(conn));
    }

    // The client by its address or its host name, the listener it reached
    // by address or name, and the port.
    types::Connection Addresses(const DBConnection& c) const {
        types::Connection conn;
        // A client known by IP leaves FQDN empty. Otherwise its host name is used and the listener
        // is looked up by name, falling back to the listener's IP when no name is found.
        if (utils::IsValidIPAddress(c.ClientAddress)) {
            conn.IP = c.ClientAddress;
            conn.ListenerIP = getListenerIPAddress(c.LocalAddress, cd_.Address);
        } else {
            conn.FQDN = c.HostName;
            conn.ListenerFQDN = getListenerFQDN(c.LocalAddress, cd_.Address, deviceName_);
            if (conn.ListenerFQDN.empty()) {
                conn.ListenerIP = getListenerIPAddress(c.LocalAddress, cd_.Address);
            }
        }
        conn.Port = c.LocalPort;
        return conn;
    }

    // Whether a connection to the configured address and port comes from
    // the agent's host, by its name or by one of its addresses (read once).
    bool FromAgent(const types::Connection& conn, const DBConnection& c) {
        // Only a connection to the configured port, whose listener IP or name equals the
        // configured address, is checked further; the early return also avoids reading the agent's
        // addresses.
        if (conn.Port != cd_.Port ||
            (conn.ListenerIP != cd_.Address && conn.ListenerFQDN != cd_.Address))
            return false;
        if (!agentIPsRead_) {
            agentIPs_ = utils::GetAgentIPS();
            agentIPsRead_ = true;
        }
        // The name match compares the client's host name; the address match compares parsed
        // addresses, and only when the client gave an IP.
        bool own = !agentHost_.empty() && agentHost_ == conn.FQDN;
        if (utils::IsValidIPAddress(c.ClientAddress)) {
            for (const std::string& a : agentIPs_) own = own || SameIP(a, c.ClientAddress);
        }
        return own;
    }

    // The listener of a connection among the instance's endpoints.
    void AddEndpoint(const types::Connection& conn) {
        types::Endpoint ep;
        ep.IP = conn.ListenerIP;
        ep.Port = conn.Port;
        ep.Protocol = conn.Protocol;
        ep.FQDN = conn.ListenerFQDN;
        // The check includes the endpoints getEndpoints made, so a listener already known from
        // name lookups is not repeated.
        bool there = std::any_of(instance_.Endpoints.begin(), instance_.Endpoints.end(),
                                 [&](const types::Endpoint& e) {
                                     return e.IP == ep.IP && e.Port == ep.Port &&
                                            e.Protocol == ep.Protocol && e.FQDN == ep.FQDN;
                                 });
        if (!there) instance_.Endpoints.push_back(ep);
    }

    // These are references; the caller's objects must outlive the builder, which
    // getResourcesLegacy keeps within one call.
    const std::string& deviceName_;
    const BasicInfo& info_;
    const settings::LevelDataDiscoveryDB& spec_;
    const int kind_;
    const settings::ConnectionStringData cd_;
    const bool ignoreLogins_;

    // Set by NameInstance, before any other record is built.
    std::string instanceName_, host_, instanceId_;
    int64_t defaultPort_ = 0;
    std::string agentHost_;
    std::vector<std::string> agentIPs_;
    bool agentIPsRead_ = false;

    // inst_ is the same object as instance_.Resource, so the relations added in Build land in the
    // instance record.
    types::ResourceOutside instance_;
    std::shared_ptr<types::ResourceInside> inst_;
    Resources files_, tablespaces_, databases_;
    std::map<int64_t, std::vector<std::string>> fileIds_;
    std::map<int64_t, std::vector<const DBSize*>> sizes_;
    std::map<std::string, std::vector<std::string>> tablespaceIds_;
    std::vector<std::string> allFiles_, allTablespaces_, allDatabases_;
};

}  // namespace

// A fresh builder per call, so no counters, ids or agent addresses carry over between instances.
Resources getResourcesLegacy(SQLDB& db, const std::string& deviceName, BasicInfo& info,
                             const DatabaseConfig* config,
                             const settings::LevelDataDiscoveryDB& spec) {
    return ResourceBuilder(db, deviceName, info, config, spec).Build();
}

}  // namespace quillet::database
