/*
 * Gathers a PostgreSQL server's inventory into a BasicInfo record by running catalog queries over
 * the connector's own connection, and appends the connector's resources to a caller's list.
 * GetBasicInfo builds a local Inventory that holds the target, the connector, a logger and the
 * record, then runs its steps in a fixed order: identity, version, databases, server address,
 * connections, tablespaces. Each step logs a failed query, records a discovery score for its area
 * on the target, and returns or skips the item, so later steps still run. The address read by the
 * server-address step is handed to the connections step as each connection's local address.
 */
#include "pkg/agent-types/connectors/database/postgres.h"
#include "pkg/agent-types/connectors/database/query.h"
#include "pkg/agent-types/connectors/database/score_util.h"
#include "pkg/agent-types/utils/network.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::database {

namespace {

using types::DiscoveryScoreStatus;
namespace k = types;

// Truncated to whole milliseconds, zone kept.
types::Time ToMillis(const types::Time& t) {
    // Drops the sub-millisecond part, e.g. 123456789 ns leaves a remainder of 456789, so the time
    // moves back to 123000000 ns.
    const int32_t ns = t.Nanosecond();
    return t.Add(std::chrono::nanoseconds(-(ns % 1000000)));
}

// Holds references only, so it must not outlive the record and connector; GetBasicInfo keeps both
// alive for its whole run.
struct Inventory {
    types::DiscoveryTarget& target;
    PostgresDB& db;
    nvxlogger::Logger log;
    BasicInfo& info;

    void identity() {
        auto r = db.BuildMapSingle(target, "select system_identifier FROM pg_control_system()");
        int64_t id = 0;
        if (!r.ok()) {
            LogError(log, "Failed to get system identifier size: %v", r.error());
            Score(target, k::DiscoveryScoreFailed, k::ScoreKeyDatabaseInformation);
        } else {
            id = ReadInt(r.value(), "system_identifier", 0);
            Score(target, k::DiscoveryScoreOK, k::ScoreKeyDatabaseInformation);
        }
        const settings::ConnectionStringData cd = db.GetConnectionStringData();
        info.Instance = id >= 1 ? std::to_string(id) : gofmt::Sprintf("%s:%d", cd.Address, cd.Port);
    }

    void version() {
        auto r = db.BuildMapSingle(target, "SELECT version()");
        if (!r.ok()) {
            LogError(log, "Failed to get database instance version: %v", r.error());
            Score(target, k::DiscoveryScoreFailed, k::ScoreKeyDatabaseInstanceVersion);
            return;
        }
        info.Version = ReadText(r.value(), "version");
        Score(target, k::DiscoveryScoreOK, k::ScoreKeyDatabaseInstanceVersion);
    }

    // The database record is added only when the main query succeeds; a failed creation-date or
    // size query still keeps the record, only that area is scored failed.
    void database(int64_t oid) {
        auto r = db.BuildMapSingle(
            target, gofmt::Sprintf("select * from pg_database d join pg_user u on d.datdba = "
                                   "u.usesysid join pg_tablespace t on d.dattablespace = t.oid "
                                   "where d.oid = %d",
                                   oid));
        if (!r.ok()) {
            LogError(log, "Failed to get database information: %v", r.error());
            Score(target, k::DiscoveryScoreFailed, k::ScoreKeyDatabaseInformation);
            return;
        }
        const Row& row = r.value();
        DBInfo d;
        d.ID = oid;
        d.Name = ReadByteText(row, "datname");
        d.Collate = ReadByteText(row, "datcollate");
        d.Owner = ReadByteText(row, "usename");
        d.LC_CType = ReadByteText(row, "datctype");
        d.FrozenIDS = ReadByteText(row, "datfrozenxid");
        d.MultixactIDS = ReadByteText(row, "datminmxid");
        d.Tablespace = ReadByteText(row, "spcname");
        d.Privileges = ReadByteText(row, "datacl");
        d.IsTemplate = ReadBool(row, "datistemplate").value_or(false);
        d.AllowConnections = ReadBool(row, "datallowconn").value_or(false);
        d.ConnectionLimit = ReadInt(row, "datconnlimit", 0);
        d.LastSystemOID = ReadByteInt(row, "datlastsysoid", 0);

        auto c = db.BuildMapSingle(
            target, gofmt::Sprintf("select (pg_stat_file('base/'||d.oid ||'/PG_VERSION'))."
                                   "modification as \"creation_date\" from pg_database d where "
                                   "d.oid = %d",
                                   oid));
        if (!c.ok()) {
            LogError(log, "Failed to get database creation date: %v", c.error());
            Score(target, k::DiscoveryScoreFailed, k::ScoreKeyDatabaseCreationDate);
        } else {
            // A null or unreadable time leaves the creation date at its zero value while the area
            // is still scored ok.
            if (auto t = ReadTime(c.value(), "creation_date")) d.CreationDate = ToMillis(*t);
            Score(target, k::DiscoveryScoreOK, k::ScoreKeyDatabaseCreationDate);
        }

        auto s = db.BuildMapSingle(target, gofmt::Sprintf("select pg_database_size(%d)", oid));
        if (!s.ok()) {
            LogError(log, "Failed to get database size: %v", s.error());
            Score(target, k::DiscoveryScoreFailed, k::ScoreKeyDatabaseSizes);
        } else {
            DBSize size;
            size.DatabaseID = oid;
            // The default of -1 leaves Size unset when the column is missing, so a size entry
            // without a size is still added.
            const int64_t bytes = ReadInt(s.value(), "pg_database_size", -1);
            if (bytes >= 0) size.Size = bytes;
            info.CommonInfo.DBSizes.push_back(size);
            Score(target, k::DiscoveryScoreOK, k::ScoreKeyDatabaseSizes);
        }
        info.CommonInfo.Databases.push_back(std::move(d));
        Score(target, k::DiscoveryScoreOK, k::ScoreKeyDatabaseInformation);
    }

    void databases() {
        DiscoveryScoreStatus status = k::DiscoveryScoreNop;
        auto r = db.BuildMap(target, "select oid from pg_database");
        // A failed query that still returned rows is walked and then scored partial; only a
        // failure with no rows marks the list failed.
        if (!r.ok() && r.value().empty()) {
            LogError(log, "Failed to get database oid: %v", r.error());
            status = k::DiscoveryScoreFailed;
        } else {
            for (const Row& row : r.value()) {
                std::optional<int64_t> oid = ReadOptByteInt(row, "oid");
                // Rows without a readable oid are skipped and not counted as taken.
                if (!oid) continue;
                RowTaken(status);
                database(*oid);
            }
            if (!r.ok()) status = k::DiscoveryScorePartial;
            EndList(status);
        }
        Score(target, status, k::ScoreKeyDatabaseList);
    }

    // Returns an empty string on failure, which the connections step treats as no local address.
    std::string serverAddress() {
        auto r = db.BuildMapSingle(target, "select inet_server_addr()");
        if (!r.ok()) {
            LogError(log, "Failed to get database server address information: %v", r.error());
            return "";
        }
        std::string addr = ReadByteText(r.value(), "inet_server_addr");
        // A value that is a valid IP address goes to IPAddress, anything else to Hostname.
        if (utils::IsValidIPAddress(addr)) {
            info.IPAddress = addr;
        } else {
            info.Hostname = addr;
        }
        return addr;
    }

    void connections(const std::string& serverAddr) {
        DiscoveryScoreStatus status = k::DiscoveryScoreNop;
        std::string column = "pid";
        auto r = db.BuildMap(target, "select distinct pid from pg_stat_activity");
        if (!r.ok() && r.value().empty()) {
            LogError(log, "Failed to get connection pid information: %v, trying procpid",
                     r.error());
            // Servers before PostgreSQL 9.2 name this column procpid, so the per-pid query below
            // must use whichever name worked.
            column = "procpid";
            r = db.BuildMap(target, "select distinct procpid from pg_stat_activity");
        }
        if (!r.ok() && r.value().empty()) {
            LogError(log, "Failed to get connection pid information: %v", r.error());
            Score(target, k::DiscoveryScoreFailed, k::ScoreKeyDatabaseConnections);
            return;
        }
        const settings::ConnectionStringData cd = db.GetConnectionStringData();
        // With IgnoreLoginNames set, LoginName stays empty.
        const bool ignoreLogins = db.Config() && db.Config()->IgnoreLoginNames;
        for (const Row& pidRow : r.value()) {
            const int64_t pid = ReadInt(pidRow, column, -1);
            if (pid < 0) continue;
            // One DBConnection per pid is reused across that pid's rows, so a column missing from
            // a later row keeps the earlier row's value, such as ClientPort or NumReads.
            DBConnection c;
            c.ConnectionID = std::to_string(pid);
            auto rows = db.BuildMap(
                target, gofmt::Sprintf("select * from pg_stat_activity a join pg_stat_database "
                                       "d on a.datid = d.datid where a.%s = %d",
                                       column, pid));
            // A pid whose query fails with no rows marks that item failed and moves on to the next
            // pid.
            if (!rows.ok() && rows.value().empty()) {
                LogError(log, "Failed to get connection information: %v", rows.error());
                ItemFailed(status);
                continue;
            }
            for (const Row& row : rows.value()) {
                c.DatabaseID = ReadOptByteInt(row, "datid");
                if (Find(row, "datname")) c.DatabaseName = ReadByteText(row, "datname");
                if (Find(row, "client_addr") &&
                    !std::holds_alternative<std::monostate>(*Find(row, "client_addr"))) {
                    c.ClientAddress = ReadByteText(row, "client_addr");
                }
                if (!serverAddr.empty()) c.LocalAddress = serverAddr;
                if (auto* v = Find(row, "client_hostname"); v && std::get_if<std::string>(v)) {
                    c.HostName = *std::get_if<std::string>(v);
                }
                if (auto* v = Find(row, "application_name"); v && std::get_if<std::string>(v)) {
                    c.ProgramName = *std::get_if<std::string>(v);
                }
                c.ClientPort = ReadInt(row, "client_port", c.ClientPort);
                // A port below 1 means no TCP client, so the transport is "Other" and no local
                // port is set.
                if (c.ClientPort < 1) {
                    c.Transport = "Other";
                } else {
                    c.Transport = "TCP";
                    c.LocalPort = cd.Port;
                }
                if (!ignoreLogins) c.LoginName = ReadByteText(row, "usename");
                c.NumReads = ReadInt(row, "blks_read", c.NumReads);
                info.CommonInfo.Connections.push_back(c);
                RowTaken(status);
            }
            // Rows returned alongside an error are kept but the area drops to partial.
            if (!rows.ok()) status = k::DiscoveryScorePartial;
        }
        if (!r.ok()) status = k::DiscoveryScorePartial;
        EndList(status);
        Score(target, status, k::ScoreKeyDatabaseConnections);
    }

    void tablespaces() {
        DiscoveryScoreStatus status = k::DiscoveryScoreNop;
        auto r = db.BuildMap(target, "select oid from pg_tablespace");
        if (!r.ok() && r.value().empty()) {
            LogError(log, "Failed to get tablespace information: %v", r.error());
            Score(target, k::DiscoveryScoreFailed, k::ScoreKeyDatabaseTableSpaces);
            return;
        }
        for (const Row& oidRow : r.value()) {
            // The default of -1 skips rows whose oid cannot be read.
            const int64_t oid = ReadByteInt(oidRow, "oid", -1);
            if (oid < 0) continue;
            auto t = db.BuildMapSingle(
                target, gofmt::Sprintf("select * from pg_tablespace t join pg_user u on "
                                       "t.spcowner = u.usesysid where t.oid = %d",
                                       oid));
            if (!t.ok()) {
                LogError(log, "Failed to get tablespace information: %s", t.error());
                ItemFailed(status);
                continue;
            }
            DBTablespace ts;
            ts.Oid = oid;
            ts.Name = ReadByteText(t.value(), "spcname");
            ts.Username = ReadByteText(t.value(), "usename");
            // Only older servers have spclocation; when it gives empty text the location is asked
            // of pg_tablespace_location instead.
            ts.Location = ReadText(t.value(), "spclocation");
            if (ts.Location.empty()) {
                auto l = db.BuildMapSingle(
                    target, gofmt::Sprintf("select pg_tablespace_location(%d)", oid));
                if (!l.ok()) {
                    LogError(log, "Failed to get tablespace location for tablespace (%s): %v",
                             ts.Name, l.error());
                    ItemFailed(status);
                } else {
                    ts.Location = ReadText(l.value(), "pg_tablespace_location");
                }
            }
            // The size is read separately because it may be refused where the catalog row is
            // readable, as for pg_global to a normal user.
            auto s =
                db.BuildMapSingle(target, gofmt::Sprintf("select pg_tablespace_size(%d)", oid));
            if (!s.ok()) {
                LogError(log, "Failed to get tablespace size: %v", s.error());
                ItemFailed(status);
            } else {
                const int64_t bytes = ReadInt(s.value(), "pg_tablespace_size", -1);
                if (bytes >= 0) ts.Size = bytes;
            }
            // The tablespace is kept even when its location or size failed; those failures only
            // lower the area's score.
            info.CommonInfo.Tablespaces.push_back(std::move(ts));
            RowTaken(status);
        }
        if (!r.ok()) status = k::DiscoveryScorePartial;
        EndList(status);
        Score(target, status, k::ScoreKeyDatabaseTableSpaces);
    }
};

}  // namespace

// Always returns a record, even when every query fails; fields that could not be read stay at
// their defaults.
std::shared_ptr<BasicInfo> PostgresDB::GetBasicInfo(types::DiscoveryTarget& target) {
    auto info = std::make_shared<BasicInfo>();
    Inventory inv{target, *this, Logger(), *info};
    inv.identity();
    inv.version();
    inv.databases();
    // Must run before connections, which copies this address into each connection.
    const std::string addr = inv.serverAddress();
    inv.connections(addr);
    inv.tablespaces();
    return info;
}

}  // namespace quillet::database

#include "pkg/agent-types/connectors/database/resources.h"

namespace quillet::database {

// Appends this connector's generic resources after the ones passed in, so the caller's entries
// keep their order at the front.
Resources PostgresDB::GetResources(types::DiscoveryTarget& target, const std::string& deviceName,
                                   const settings::LevelDataDiscoveryDB& spec,
                                   Resources resources) {
    Resources mine = genericGetResources(target, *this, deviceName, Config(), spec);
    for (auto& r : mine) resources.push_back(std::move(r));
    return resources;
}

}  // namespace quillet::database
