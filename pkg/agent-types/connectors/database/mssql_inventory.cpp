/*
 * Builds a SQL Server inventory from catalog and dynamic-view queries sent through a SQLDB: server
 * names, databases, client connections with their sessions, the files of each database, and system
 * figures. InventoryReader sets the order, filling one shared BasicInfo step by step. ReadSizes
 * uses the database ids that ReadDatabases collected, and ReadConnection relies on the agent host
 * name that ReadConnections reads just before. Each area scores the target under its own key.
 * Lists start at "nop", each row taken updates that status, and a failure partway through a list
 * makes it "partial". The small helpers turn the column shapes the driver can return into one kind
 * of value.
 */
#include "pkg/agent-types/connectors/database/mssql_inventory.h"

#include <cstdint>

#include "pkg/agent-types/connectors/database/host.h"
#include "pkg/agent-types/connectors/database/mssql.h"
#include "pkg/agent-types/connectors/database/query.h"
#include "pkg/agent-types/connectors/database/score_util.h"
#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/network.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::database {

namespace k = types;

// The failure text has the form of Go's strconv message, so logs and callers see that wording.
result::Result<types::Time> msToTime(const std::string& text) {
    std::optional<int64_t> ms = utils::ParseInt64(text);
    if (!ms) {
        return result::Result<types::Time>(
            types::Time(),
            result::Error("strconv.ParseInt: parsing \"" + text + "\": invalid syntax"));
    }
    // Floor division keeps the remainder in 0..999 for negative input: -1500 gives sec -1 and rest
    // -500, which becomes sec -2 and rest 500, that is -1.5 s.
    int64_t sec = *ms / 1000, rest = *ms % 1000;
    if (rest < 0) {
        rest += 1000;
        sec -= 1;
    }
    // The remaining milliseconds become nanoseconds. 1700000000123 gives sec 1700000000 and
    // 123000000 ns.
    return types::Time::FromUnix(sec, rest * 1000000);
}

// Skips every non-digit, so a leading '-' is dropped and the run is always read as non-negative.
// "/Date(1700000000123)/" starts at index 6 and yields "1700000000123".
result::Result<types::Time> convertDate(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && !unicode::AsciiDigit(text[i])) ++i;
    // An empty text, or one with no digit at all, is an error rather than a zero time.
    if (i == text.size()) {
        return result::Result<types::Time>(types::Time(),
                                           result::Error("can't extract numbers from the string"));
    }
    const size_t j = unicode::DigitsEnd(text, i);
    return msToTime(text.substr(i, j - i));
}

namespace {

// A date column: a text through convertDate, a time in UTC, else zero.
types::Time ReadDate(const Row& row, const std::string& column) {
    const Value* v = Find(row, column);
    if (!v) return types::Time();
    // A text that convertDate cannot read gives the zero time, the same as a missing column.
    if (auto* s = std::get_if<std::string>(v)) {
        auto t = convertDate(*s);
        return t.ok() ? t.value() : types::Time();
    }
    if (auto* t = std::get_if<types::Time>(v)) return t->UTC();
    return types::Time();
}

// Takes a Guid value as it is and parses bytes or text. A missing column, another type, or a value
// the parser rejects gives nullopt, which ReadConnection counts as a partial row.
std::optional<std::string> GuidText(const Row& row, const std::string& column) {
    const Value* v = Find(row, column);
    if (!v) return std::nullopt;
    if (auto* g = std::get_if<Guid>(v)) return g->Text();
    std::optional<Guid> g;
    if (auto* b = std::get_if<Bytes>(v)) g = GuidFromBytes(*b);
    if (auto* s = std::get_if<std::string>(v)) g = GuidFromText(*s);
    if (!g) return std::nullopt;
    return g->Text();
}

// On failure the result carries an empty string with the error, and that empty text is what
// ReadNames stores. On success the score is OK even when the column is absent from the row.
result::Result<std::string> SingleText(types::DiscoveryTarget& target, SQLDB& db,
                                       const nvxlogger::Logger& log, const char* sql,
                                       const char* column, const char* message, const char* key) {
    auto r = db.BuildMapSingle(target, sql);
    if (!r.ok()) {
        LogError(log, nvxlogger::Fmt(message), r.error());
        Score(target, k::DiscoveryScoreFailed, key);
        return result::Result<std::string>(std::string(), r.error());
    }
    Score(target, k::DiscoveryScoreOK, key);
    return ReadText(r.value(), column);
}

// The memory figure in KiB: the integer column, else the real byte column.
int64_t MemoryKb(const Row& row, const char* kbColumn, const char* bytesColumn) {
    // The KiB column wins when it is an integer or a real. Only when it is missing or of another
    // type is the byte column used.
    const Value* kb = Find(row, kbColumn);
    if (kb && std::holds_alternative<int64_t>(*kb)) return std::get<int64_t>(*kb);
    if (kb && std::holds_alternative<double>(*kb)) return ReadOptInt(row, kbColumn).value_or(0);
    const Value* bytes = Find(row, bytesColumn);
    // Integer division truncates: 1536 bytes gives 1 KiB.
    if (bytes && std::holds_alternative<int64_t>(*bytes)) return std::get<int64_t>(*bytes) / 1024;
    if (bytes && std::holds_alternative<double>(*bytes)) {
        const double kib = std::get<double>(*bytes) * (1.0 / 1024);
        // The range check keeps the cast defined. A negative value, a NaN (which fails both
        // comparisons) or a value beyond int64 gives 0. For example, 17179869184.0 bytes gives
        // 16777216 KiB.
        return kib >= 0 && kib < 9.2e18 ? static_cast<int64_t>(kib) : 0;
    }
    return 0;
}

// Reads one list: a failure that gave no rows is logged and "failed";
// otherwise each row goes through take (which counts it in the status), and
// a list cut short by a failure is "partial".
template <class F>
void ReadList(types::DiscoveryTarget& target, SQLDB& db, const nvxlogger::Logger& log,
              const char* sql, const char* message, const char* key, F&& take) {
    // BuildMap can return rows together with an error, which marks a list cut short.
    auto rows = db.BuildMap(target, sql);
    // Only a failure with no rows at all is "failed". Rows that came with an error are still taken
    // below.
    if (!rows.ok() && rows.value().empty()) {
        LogError(log, nvxlogger::Fmt(message), rows.error());
        Score(target, k::DiscoveryScoreFailed, key);
        return;
    }
    k::DiscoveryScoreStatus status = k::DiscoveryScoreNop;
    for (const Row& row : rows.value()) take(row, status);
    // A cut-short list ends "partial" whatever take set for its rows.
    if (!rows.ok()) status = k::DiscoveryScorePartial;
    EndList(status);
    Score(target, status, key);
}

}  // namespace

// Uses the same score key as the dm_os_sys_info list. ReadConnection also calls it once per
// connection whose client address is not an IP.
result::Result<std::string> getHostnameMSSQL(types::DiscoveryTarget& target, SQLDB& db,
                                             const nvxlogger::Logger& log) {
    return SingleText(target, db, log, "SELECT SERVERPROPERTY('MachineName') AS 'HOST_NAME'",
                      "HOST_NAME", "Failed to get database hostname: %v",
                      k::ScoreKeyDatabaseInformation);
}

result::Result<std::string> getInstanceName(types::DiscoveryTarget& target, SQLDB& db,
                                            const nvxlogger::Logger& log) {
    return SingleText(target, db, log, "SELECT SERVERPROPERTY('InstanceName') AS 'InstanceName'",
                      "InstanceName", "Failed to get database instance name: %v",
                      k::ScoreKeyDatabaseInstanceName);
}

result::Result<std::string> getInstanceVersion(types::DiscoveryTarget& target, SQLDB& db,
                                               const nvxlogger::Logger& log) {
    return SingleText(target, db, log, "SELECT @@VERSION AS 'Version';", "Version",
                      "Failed to get database instance version: %v",
                      k::ScoreKeyDatabaseInstanceVersion);
}

std::shared_ptr<ExtraInfo> GetExtraInfoMSSQL(types::DiscoveryTarget& target, SQLDB& db,
                                             const nvxlogger::Logger& log) {
    auto extra = std::make_shared<ExtraInfo>();
    // Every table row is appended. modify_date is set only when ReadTime accepts it, unlike
    // create_date, which also accepts text.
    ReadList(target, db, log, "SELECT * FROM sys.tables",
             "Failed to get database table information: %s", k::ScoreKeyDatabaseTables,
             [&](const Row& row, k::DiscoveryScoreStatus& status) {
                 Table t;
                 t.Name = ReadText(row, "name");
                 t.TypeDesc = ReadText(row, "type_desc");
                 t.CreateDate = ReadDate(row, "create_date");
                 if (auto m = ReadTime(row, "modify_date")) t.ModifyDate = *m;
                 extra->Tables.push_back(std::move(t));
                 RowTaken(status);
             });
    ReadList(
        target, db, log, "SELECT * FROM sys.dm_os_sys_info",
        "Failed to get database server system information: %s", k::ScoreKeyDatabaseInformation,
        [&](const Row& row, k::DiscoveryScoreStatus& status) {
            // Every row writes the same SysInfo, so with several rows the last one wins. SysMemory
            // below works the same way.
            SysInfo& si = extra->SysInfo;
            si.CPUCount = ReadWhole(row, "cpu_count").value_or(0);
            si.HyperthreadRatio = ReadWhole(row, "hyperthread_ratio").value_or(0);
            si.PhysicalMemoryKb = MemoryKb(row, "physical_memory_kb", "physical_memory_in_bytes");
            si.VirtualMemoryKb = MemoryKb(row, "virtual_memory_kb", "virtual_memory_in_bytes");
            si.SQLServerStartTime = ReadTime(row, "sqlserver_start_time").value_or(types::Time());
            RowTaken(status);
        });
    ReadList(target, db, log, "SELECT * FROM sys.dm_os_sys_memory",
             "Failed to get database server system memory information: %s",
             k::ScoreKeyDatabaseMemory, [&](const Row& row, k::DiscoveryScoreStatus& status) {
                 SysMemory& sm = extra->SysMemory;
                 sm.TotalPhysicalMemoryKb = ReadWhole(row, "total_physical_memory_kb").value_or(0);
                 sm.AvailablePhysicalMemoryKb =
                     ReadWhole(row, "available_physical_memory_kb").value_or(0);
                 sm.SystemMemoryStateDesc = ReadText(row, "system_memory_state_desc");
                 RowTaken(status);
             });
    return extra;
}

namespace {

// The inventory of one server, read in this order: its names, the
// databases, the client connections with their sessions, the files of each
// database, and the server's own figures. Every read logs its failure and
// records its score.
class InventoryReader {
  public:
    // A null config gives a null logger and keeps login names.
    InventoryReader(types::DiscoveryTarget& target, SQLDB& db, const DatabaseConfig* config)
        : target_(target),
          db_(db),
          log_(config ? config->Logger : nullptr),
          ignoreLogins_(config && config->IgnoreLoginNames) {}

    // The order matters. ReadSizes needs the ids gathered by ReadDatabases. A second Read would
    // append to the same lists again.
    std::shared_ptr<BasicInfo> Read() {
        ReadNames();
        ReadDatabases();
        ReadConnections();
        ReadSizes();
        info_->ExtraInfo = GetExtraInfoMSSQL(target_, db_, log_);
        return info_;
    }

  private:
    void ReadNames() {
        // The address comes from the connection settings, not from a query.
        info_->IPAddress = db_.GetConnectionStringData().Address;
        info_->Hostname = getHostnameMSSQL(target_, db_, log_).value();
        info_->Instance = getInstanceName(target_, db_, log_).value();
        info_->Version = getInstanceVersion(target_, db_, log_).value();
    }

    void ReadDatabases() {
        ReadList(target_, db_, log_, "SELECT * FROM sys.databases",
                 "Failed to get database information: %s", k::ScoreKeyDatabaseList,
                 [&](const Row& row, k::DiscoveryScoreStatus& status) {
                     DBInfo d;
                     // The id is optional. A row without one is kept, but ReadSizes sends no file
                     // query for it.
                     d.ID = ReadWhole(row, "database_id");
                     d.Name = ReadText(row, "name");
                     d.Collate = ReadText(row, "collation_name");
                     d.CreationDate = ReadDate(row, "create_date");
                     // A level of 150 becomes "150". When the column is absent the text stays
                     // empty.
                     if (auto level = ReadWhole(row, "compatibility_level")) {
                         d.CompatibilityLevel = std::to_string(*level);
                     }
                     d.RecoveryModel = ReadText(row, "recovery_model_desc");
                     info_->CommonInfo.Databases.push_back(std::move(d));
                     RowTaken(status);
                 });
    }

    void ReadConnections() {
        // Read once for each inventory. An empty name turns the agent-host filter in
        // ReadConnection off.
        agentHost_ = AgentHostName();
        ReadList(
            target_, db_, log_, "SELECT * from sys.dm_exec_connections;",
            "Failed to get database connection information: %s", k::ScoreKeyDatabaseConnections,
            [&](const Row& row, k::DiscoveryScoreStatus& status) { ReadConnection(row, status); });
    }

    // One connection with its session; one without a readable identifier
    // makes the list "partial", one of the agent's own host is left out.
    void ReadConnection(const Row& row, k::DiscoveryScoreStatus& status) {
        DBConnection c;
        c.ConnectTime = ReadDate(row, "connect_time");
        std::optional<std::string> id = GuidText(row, "connection_id");
        // The row is not counted, so it shows only as a "partial" status.
        if (!id) {
            status = k::DiscoveryScorePartial;
            return;
        }
        c.ConnectionID = *id;
        c.Transport = ReadText(row, "net_transport");
        c.ClientAddress = ReadText(row, "client_net_address");
        if (utils::IsValidIPAddress(c.ClientAddress)) {
            c.LocalAddress = ReadText(row, "local_net_address");
        } else {
            auto h = getHostnameMSSQL(target_, db_, log_);
            c.LocalAddress = h.ok() ? h.value() : ReadText(row, "local_net_address");
        }
        // Missing numeric columns read as 0. A missing session_id therefore leads to a session
        // query for id 0.
        c.SessionID = ReadInt(row, "session_id", 0);
        c.ClientPort = ReadInt(row, "client_tcp_port", 0);
        c.LocalPort = ReadInt(row, "local_tcp_port", 0);
        c.NumReads = ReadInt(row, "num_reads", 0);
        c.NumWrites = ReadInt(row, "num_writes", 0);
        // The session must be read before the filter, because HostName comes from it. A connection
        // from the agent host therefore still costs its session queries, and it is neither stored
        // nor counted.
        ReadSession(c, status);
        if (!agentHost_.empty() && c.HostName == agentHost_) return;
        info_->CommonInfo.Connections.push_back(std::move(c));
        RowTaken(status);
    }

    // The program, login, host and database of the connection's session.
    void ReadSession(DBConnection& c, k::DiscoveryScoreStatus& status) {
        // The session id is formatted in decimal inside quotes, for example session_id='51'.
        auto session = db_.BuildMap(
            target_, gofmt::Sprintf("select * from sys.dm_exec_sessions where session_id='%d';",
                                    c.SessionID));
        // A failed session query keeps the connection but leaves its session fields empty and the
        // list "partial".
        if (!session.ok()) {
            LogError(log_, "Failed to get database connection session information: %s",
                     session.error());
            status = k::DiscoveryScorePartial;
            return;
        }
        // Zero rows or several rows leave the session fields empty without touching the status.
        if (session.value().size() != 1) return;
        const Row& s = session.value()[0];
        c.ProgramName = ReadText(s, "program_name");
        if (!ignoreLogins_) c.LoginName = ReadText(s, "login_name");
        c.HostName = ReadText(s, "host_name");
        c.DatabaseID = ReadOptInt(s, "database_id");
        // Only a session with no readable database id goes on to the sysprocesses lookup.
        if (!c.DatabaseID) ReadProcessDatabase(c, status);
    }

    // The database of a session that names none, from its process.
    void ReadProcessDatabase(DBConnection& c, k::DiscoveryScoreStatus& status) {
        auto p = db_.BuildMap(
            target_,
            gofmt::Sprintf("select dbid from sys.sysprocesses where spid='%d';", c.SessionID));
        // An error makes the list "partial". Zero or several rows leave DatabaseID empty.
        if (!p.ok()) {
            LogError(log_, "Failed to get connection database id information: %s", p.error());
            status = k::DiscoveryScorePartial;
        } else if (p.value().size() == 1) {
            c.DatabaseID = ReadOptInt(p.value()[0], "dbid");
        }
    }

    void ReadSizes() {
        // One status covers the files of every database, all scored under the sizes key.
        k::DiscoveryScoreStatus sizes = k::DiscoveryScoreNop;
        for (const DBInfo& d : info_->CommonInfo.Databases) {
            if (d.ID) ReadFiles(d, sizes);
        }
        EndList(sizes);
        Score(target_, sizes, k::ScoreKeyDatabaseSizes);
    }

    // The files of one database with their sizes.
    void ReadFiles(const DBInfo& d, k::DiscoveryScoreStatus& sizes) {
        auto files = db_.BuildMap(
            target_,
            gofmt::Sprintf("select * from sys.master_files where database_id='%d'", *d.ID));
        // A failure with no rows goes through ItemFailed for this database only, and the next
        // database is still read.
        if (!files.ok() && files.value().empty()) {
            LogError(log_, "Failed to get database size information for (%s): %s", d.Name,
                     files.error());
            ItemFailed(sizes);
            return;
        }
        for (const Row& row : files.value()) {
            DBSize s;
            s.Name = ReadText(row, "name");
            s.DatabaseName = d.Name;
            s.DatabaseID = d.ID;
            s.Type = ReadText(row, "type_desc");
            // A missing size reads as -1 and leaves Size empty.
            const int64_t pages = ReadInt(row, "size", -1);
            // A page count past what 64 bits hold in bytes is not a size.
            if (pages >= 0 && pages <= INT64_MAX / 8096) s.Size = pages * 8096;
            s.Path = ReadText(row, "physical_name");
            s.CreateDate = d.CreationDate;
            info_->CommonInfo.DBSizes.push_back(std::move(s));
            RowTaken(sizes);
        }
        // Rows that came with an error are kept, but the shared status becomes "partial" for all
        // databases.
        if (!files.ok()) sizes = k::DiscoveryScorePartial;
    }

    // The target and db references must outlive the reader. info_ is created with the reader and
    // handed out by Read.
    types::DiscoveryTarget& target_;
    SQLDB& db_;
    const nvxlogger::Logger log_;
    const bool ignoreLogins_;
    std::string agentHost_;
    std::shared_ptr<BasicInfo> info_ = std::make_shared<BasicInfo>();
};

}  // namespace

// A temporary reader performs one full Read.
std::shared_ptr<BasicInfo> GetBasicInfoMSSQL(types::DiscoveryTarget& target, SQLDB& db,
                                             const DatabaseConfig* config) {
    return InventoryReader(target, db, config).Read();
}

// The connector passes itself as the SQLDB and its own config as the settings.
std::shared_ptr<BasicInfo> MSSQLDB::GetBasicInfo(types::DiscoveryTarget& target) {
    return GetBasicInfoMSSQL(target, *this, Config());
}

}  // namespace quillet::database
