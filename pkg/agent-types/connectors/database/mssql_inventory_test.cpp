// The SQL Server inventory as a whole: every statement in the order it is
// sent, everything the inventory holds, the scores and the log, for a server
// that answers every read, one whose reads all fail and one whose lists come
// back cut short.
#include "pkg/agent-types/connectors/database/mssql_inventory.h"

#include <gtest/gtest.h>

#include <functional>

#include "pkg/agent-types/connectors/database/host.h"
#include "pkg/agent-types/connectors/database/mssql.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/writer.h"
#include "test/support/log_messages.h"
#include "test/support/testsupport.h"

namespace quillet::database {
namespace {

// What the server gives for one statement: rows, an error, or both (a list
// cut short).
struct Answer {
    // With an error set, these rows are still returned, which mimics a list cut short.
    Rows rows;
    // A default error means success. BuildMap and BuildMapSingle test it as a bool.
    result::Error err;
};
using Script = std::function<Answer(const std::string& sql)>;

// A SQL Server connector whose statements are answered by a script and
// recorded in order.
class ScriptedServer : public MSSQLDB {
  public:
    ScriptedServer(std::shared_ptr<DatabaseConfig> config, Script script)
        : MSSQLDB(std::move(config)), script_(std::move(script)) {}
    // Every statement from both query paths, in the order sent. The test prints these first.
    std::vector<std::string> sqls;

    result::Result<Rows> BuildMap(types::DiscoveryTarget&, const std::string& sql) override {
        sqls.push_back(sql);
        Answer a = script_(sql);
        // Rows and error together reach ReadList's cut-short path.
        if (a.err) return result::Result<Rows>(std::move(a.rows), a.err);
        return std::move(a.rows);
    }
    result::Result<Row> BuildMapSingle(types::DiscoveryTarget&, const std::string& sql) override {
        sqls.push_back(sql);
        Answer a = script_(sql);
        // A single read that fails drops any rows. An answer with no rows gives an empty row
        // marked as success, and only the first of several rows is used.
        if (a.err) return result::Result<Row>(Row(), a.err);
        if (a.rows.empty()) return Row();
        return a.rows.front();
    }

  private:
    Script script_;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Sixteen bytes in which only the last one varies, so each connection gets its own identifier.
Bytes GuidBytes(uint8_t last) {
    return {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
            0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, last};
}

// A server whose every read answers, with rows of each shape the driver
// gives: dates as texts and as times, identifiers as bytes, texts and
// neither, sessions of one, none and two rows, a client of the agent's host.
Answer Full(const std::string& sql, const std::string& agentHost) {
    // Statements are matched by substring, with the exact sys.databases check placed before the
    // broader ones. Any unmatched statement gets no rows and no error.
    const types::Time created = types::Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 0);
    if (Has(sql, "MachineName")) return {{{{"HOST_NAME", std::string("db1")}}}, {}};
    if (Has(sql, "InstanceName")) return {{{{"InstanceName", std::string("SALES")}}}, {}};
    if (Has(sql, "@@VERSION")) return {{{{"Version", std::string("SQL Server 2019")}}}, {}};
    // master has a time date and level 150. sales has a text date, 1700000000123 ms, and no
    // collation or level. noid has no id, so no file query is sent for it.
    if (sql == "SELECT * FROM sys.databases") {
        return {{{{"database_id", int64_t{1}},
                  {"name", std::string("master")},
                  {"collation_name", std::string("SQL_Latin1_General_CP1_CI_AS")},
                  {"create_date", created},
                  {"compatibility_level", int64_t{150}},
                  {"recovery_model_desc", std::string("SIMPLE")}},
                 {{"database_id", int64_t{5}},
                  {"name", std::string("sales")},
                  {"create_date", std::string("/Date(1700000000123)/")},
                  {"recovery_model_desc", std::string("FULL")}},
                 {{"name", std::string("noid")}}},
                {}};
    }
    if (Has(sql, "dm_exec_connections")) {
        // The client port is 50000 plus the session id, so each connection's port differs.
        auto conn = [](int64_t session, const char* client, Value id) {
            return Row{{"session_id", session},
                       {"connect_time", std::string("/Date(1700000001000)/")},
                       {"net_transport", std::string("TCP")},
                       {"client_net_address", std::string(client)},
                       {"client_tcp_port", int64_t{50000} + session},
                       {"local_net_address", std::string("10.1.2.9")},
                       {"local_tcp_port", int64_t{1433}},
                       {"num_reads", int64_t{12}},
                       {"num_writes", int64_t{7}},
                       {"connection_id", std::move(id)}};
        };
        // Connection 52 has a text identifier and a named-pipe client, which triggers the
        // host-name lookup. Connection 53 has a three-byte identifier.
        return {{conn(51, "10.1.2.3", GuidBytes(8)),
                 conn(52, "<named pipe>", std::string("11111111-2222-3333-4444-555555555555")),
                 conn(53, "10.1.2.4", Bytes{1, 2, 3}), conn(54, "10.1.2.5", GuidBytes(9)),
                 conn(55, "10.1.2.6", GuidBytes(10)), conn(56, "10.1.2.7", GuidBytes(11)),
                 conn(57, "10.1.2.8", GuidBytes(12))},
                {}};
    }
    auto session = [](const char* host, Value db) {
        return Row{{"program_name", std::string("app.exe")},
                   {"login_name", std::string("CORP\\svc")},
                   {"host_name", std::string(host)},
                   {"database_id", std::move(db)}};
    };
    // The session answers cover these cases: 51 has a database id; 52 has none and sysprocesses
    // gives 1; 53 gets no rows; 54 fails; 55 has no id and its sysprocesses lookup fails; 56 has
    // two rows; 57 comes from the agent's host.
    if (Has(sql, "session_id='51'")) return {{session("APP1", int64_t{5})}, {}};
    if (Has(sql, "session_id='52'")) return {{session("APP2", Value())}, {}};
    if (Has(sql, "spid='52'")) return {{{{"dbid", int64_t{1}}}}, {}};
    if (Has(sql, "session_id='54'")) return {{}, result::Error("session gone")};
    if (Has(sql, "session_id='55'")) return {{session("APP5", Value())}, {}};
    if (Has(sql, "spid='55'")) return {{}, result::Error("sysprocesses denied")};
    if (Has(sql, "session_id='56'")) {
        return {{session("APP6", int64_t{5}), session("APP6", int64_t{5})}, {}};
    }
    if (Has(sql, "session_id='57'")) return {{session(agentHost.c_str(), int64_t{5})}, {}};
    if (Has(sql, "database_id='1'")) {
        return {{{{"name", std::string("master")},
                  {"type_desc", std::string("ROWS")},
                  {"size", int64_t{512}},
                  {"physical_name", std::string("C:\\data\\master.mdf")}}},
                {}};
    }
    // The data file's page count is over the limit, so its size stays unset. The log file has no
    // size column, so it reads as -1.
    if (Has(sql, "database_id='5'")) {
        return {{{{"name", std::string("sales")},
                  {"type_desc", std::string("ROWS")},
                  {"size", int64_t{1139756380319219}},
                  {"physical_name", std::string("C:\\data\\sales.mdf")}},
                 {{"name", std::string("sales_log")},
                  {"type_desc", std::string("LOG")},
                  {"physical_name", std::string("C:\\data\\sales.ldf")}}},
                {}};
    }
    if (Has(sql, "sys.tables")) {
        return {{{{"name", std::string("orders")},
                  {"type_desc", std::string("USER_TABLE")},
                  {"create_date", created},
                  {"modify_date", created}}},
                {}};
    }
    // The hyperthread ratio comes as a real. Physical memory exists only as real bytes, giving
    // 16777216 KiB. Virtual memory comes as an integer KiB column.
    if (Has(sql, "dm_os_sys_info")) {
        return {{{{"cpu_count", int64_t{8}},
                  {"hyperthread_ratio", 2.0},
                  {"physical_memory_in_bytes", 17179869184.0},
                  {"virtual_memory_kb", int64_t{137438953344}},
                  {"sqlserver_start_time", created}}},
                {}};
    }
    if (Has(sql, "dm_os_sys_memory")) {
        return {{{{"total_physical_memory_kb", int64_t{33554432}},
                  {"available_physical_memory_kb", int64_t{1048576}},
                  {"system_memory_state_desc", std::string("Available physical memory is high")}}},
                {}};
    }
    return {};
}

// A zero time prints as "-", as does an empty optional in Opt.
std::string TimeText(const types::Time& t) {
    return t.IsZero() ? "-" : t.RFC3339Nano();
}

std::string Opt(const std::optional<int64_t>& v) {
    return v ? std::to_string(*v) : "-";
}

// Everything the inventory holds, a line per record.
std::string Dump(const BasicInfo& info) {
    std::string out = gofmt::Sprintf("info ip=%s host=%s instance=%s version=%s\n", info.IPAddress,
                                     info.Hostname, info.Instance, info.Version);
    for (const DBInfo& d : info.CommonInfo.Databases) {
        out += gofmt::Sprintf("database id=%s name=%s collate=%s created=%s level=%s model=%s\n",
                              Opt(d.ID), d.Name, d.Collate, TimeText(d.CreationDate),
                              d.CompatibilityLevel, d.RecoveryModel);
    }
    for (const DBConnection& c : info.CommonInfo.Connections) {
        out += gofmt::Sprintf(
            "connection id=%s session=%d time=%s transport=%s client=%s:%d local=%s:%d "
            "reads=%d writes=%d program=%s login=%s host=%s db=%s\n",
            c.ConnectionID, c.SessionID, TimeText(c.ConnectTime), c.Transport, c.ClientAddress,
            c.ClientPort, c.LocalAddress, c.LocalPort, c.NumReads, c.NumWrites, c.ProgramName,
            c.LoginName, c.HostName, Opt(c.DatabaseID));
    }
    for (const DBSize& s : info.CommonInfo.DBSizes) {
        out += gofmt::Sprintf("size name=%s db=%s/%s type=%s size=%s path=%s created=%s\n", s.Name,
                              s.DatabaseName, Opt(s.DatabaseID), s.Type, Opt(s.Size), s.Path,
                              TimeText(s.CreateDate));
    }
    // A missing ExtraInfo would end the dump early with its own line.
    if (!info.ExtraInfo) return out + "no extra\n";
    for (const Table& t : info.ExtraInfo->Tables) {
        out += gofmt::Sprintf("table name=%s type=%s created=%s modified=%s\n", t.Name, t.TypeDesc,
                              TimeText(t.CreateDate), TimeText(t.ModifyDate));
    }
    const SysInfo& si = info.ExtraInfo->SysInfo;
    out += gofmt::Sprintf("sys cpus=%d ht=%d physical=%d virtual=%d start=%s\n", si.CPUCount,
                          si.HyperthreadRatio, si.PhysicalMemoryKb, si.VirtualMemoryKb,
                          TimeText(si.SQLServerStartTime));
    const SysMemory& sm = info.ExtraInfo->SysMemory;
    out += gofmt::Sprintf("memory total=%d available=%d state=%s\n", sm.TotalPhysicalMemoryKb,
                          sm.AvailablePhysicalMemoryKb, sm.SystemMemoryStateDesc);
    return out;
}

TEST(MSSQLInventoryWhole, StatementsRecordScoresAndLogOfEachServer) {
    // The real machine name is used, so connection 57 is the one the inventory must leave out.
    const std::string agentHost = AgentHostName();
    ASSERT_FALSE(agentHost.empty()) << "set-up: the machine's host name cannot be read";
    struct Case {
        const char* name;
        Script script;
        bool ignoreLogins;
    };
    const Case cases[] = {
        {"full", [&](const std::string& sql) { return Full(sql, agentHost); }, false},
        {"full_without_logins", [&](const std::string& sql) { return Full(sql, agentHost); }, true},
        {"every_read_fails",
         [](const std::string&) {
             // Every single read and every list fails with no rows. Because no database or
             // connection is gathered, no session or file query is sent.
             return Answer{{}, result::Error("login timeout expired")};
         },
         false},
        {"lists_cut_short",
         [&, hostReads = std::make_shared<int>(0)](const std::string& sql) {
             // Each list gives its rows and then fails; the files of master
             // fail at once, and the host name answers only its first read.
             if (Has(sql, "database_id='1'")) return Answer{{}, result::Error("files denied")};
             // The first MachineName read answers. Later ones, such as the lookup for the
             // named-pipe connection, fail, which makes ReadConnection fall back to
             // local_net_address.
             if (Has(sql, "MachineName") && (*hostReads)++ > 0)
                 return Answer{{}, result::Error("host name gone")};
             Answer a = Full(sql, agentHost);
             // Matches the uppercase list statements but not the lowercase session and
             // sysprocesses queries, which still answer normally. master_files queries are
             // lowercase, so they are matched apart.
             if (Has(sql, "SELECT * ") || Has(sql, "master_files"))
                 a.err = result::Error("connection reset mid-list");
             return a;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case logs to its own directory, so one case's log cannot leak into another's
        // output.
        const std::string dir = testsupport::ScratchDir(std::string("mssql_inventory_") + c.name);
        nvxlogger::Options o;
        o.synchronous = true;
        o.unifiedLogFile = true;
        auto config = std::make_shared<DatabaseConfig>();
        config->Logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
        config->IgnoreLoginNames = c.ignoreLogins;
        ScriptedServer db(config, c.script);
        settings::ConnectionStringData cd;
        // The address becomes the inventory's IP, since ReadNames takes it from these settings.
        cd.Address = "10.1.2.9";
        cd.Port = 1433;
        db.SetConnectionStringData(cd);
        types::DiscoveryTarget target;
        std::shared_ptr<BasicInfo> info = GetBasicInfoMSSQL(target, db, config.get());
        // The logger is ended before its file is read below.
        config->Logger->EndLogger();
        ASSERT_TRUE(info);
        std::string got;
        // The output holds, in this order: the statements, the dump, the scores as JSON, and the
        // log messages.
        for (const std::string& sql : db.sqls) got += "sql " + sql + "\n";
        got += Dump(*info);
        json::Writer w;
        json::WriteValue(w, target.DiscoveryScores);
        got += "scores " + w.Take() + "\n";
        got += testsupport::LogMessages(dir + "/quillet.log");
        // Replaces the machine name wherever it stands between '=' and a space, so the fixture
        // does not depend on the host.
        got = utils::ReplaceAll(got, "=" + agentHost + " ", "=<agent> ");
        const std::string want = testsupport::ReadFile(testsupport::SourcePath(
            "pkg/agent-types/connectors/database/testdata/mssql_inventory_" + std::string(c.name) +
            ".txt"));
        // An empty fixture means it was not found, which is a set-up failure rather than a
        // difference in output.
        ASSERT_FALSE(want.empty()) << "set-up: fixture of " << c.name << " missing";
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace quillet::database
