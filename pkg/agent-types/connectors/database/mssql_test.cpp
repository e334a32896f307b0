// The SQL Server connector, its inventory and resource records, the
// PostgreSQL retries and the connector choice, through the client layer with
// rows recorded in the shapes SQL Server returns them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "pkg/agent-types/connectors/database/driver.h"
#include "pkg/agent-types/connectors/database/mssql.h"
#include "pkg/agent-types/connectors/database/postgres.h"
#include "pkg/agent-types/connectors/database/resources.h"
#include "pkg/agent-types/connectors/zwp_connector.h"
#include "pkg/agent-types/utils/hex.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::database {
namespace {

// Answers a query of a session opened with an ODBC string.
using Answer =
    std::function<result::Result<QueryResult>(const std::string& odbc, const std::string& sql)>;

// A session whose failures are the driver's words, given their kind as the
// host's client gives it.
class RecordedSession : public Session {
  public:
    // The session stores the answer by reference, so it keeps calling the client's current
    // `answer` member. When a test reassigns `client.answer` inside its loop, sessions that are
    // already open see the new responder.
    RecordedSession(std::string odbc, const Answer& answer, std::vector<std::string>* sqls)
        : odbc_(std::move(odbc)), answer_(answer), sqls_(sqls) {}
    // Each query is appended to the shared log before it is answered. A query that fails is still
    // recorded.
    result::Result<QueryResult> Query(const std::string& sql) override {
        sqls_->push_back(sql);
        auto r = answer_(odbc_, sql);
        // Only the failure's text reaches `MapClientError`. A case therefore chooses the error
        // kind the connector sees purely through the wording of its message, such as "Login
        // failed" or "SSL Provider: ...".
        if (!r.ok()) return MapClientError(r.error().Text());
        return r;
    }
    // Closing has no effect and always reports success, so connectors can close sessions freely
    // during retries.
    result::Error Close() override { return result::Error(); }

  private:
    std::string odbc_;
    const Answer& answer_;
    std::vector<std::string>* sqls_;
};

// Installed as the process-wide client for the lifetime of each fixture. It logs every ODBC string
// handed to `Open`, in call order. All SQL run by any of its sessions goes into one list.
class RecordedClient : public Client {
  public:
    // These are the driver names `HasDriver` reports as installed. `MissingDriverIsNamed` clears
    // this set so that every driver check fails.
    std::set<std::string> drivers{"ODBC Driver 17 for SQL Server", "SQL Server",
                                  "PostgreSQL Unicode"};
    std::vector<std::string> opened;
    std::vector<std::string> sqls;
    // This is the single responder for all sessions. Tests assign it before calling the connector,
    // because sessions read it on each query.
    Answer answer;

    // The destructor unregisters the client, so the test hook never points at a client from an
    // earlier test.
    RecordedClient() { SetClientForTest(this); }
    ~RecordedClient() override { SetClientForTest(nullptr); }
    // Opening never fails, and the two integer arguments are ignored. Any failure a case needs
    // must therefore come from the first query run on the session.
    result::Result<SessionPtr> Open(const std::string& odbc, int, int) override {
        opened.push_back(odbc);
        return SessionPtr(std::make_shared<RecordedSession>(odbc, answer, &sqls));
    }
    // This is an exact, case-sensitive match against the installed set.
    bool HasDriver(const std::string& name) override { return drivers.count(name) > 0; }
};

// Fixed name lookups: nothing resolves.
class NoNames : public Resolver {
  public:
    // Registered for the fixture's lifetime. Both forward and reverse lookups return no results,
    // so the connector only ever sees the literal address from the connection data.
    NoNames() { SetResolverForTest(this); }
    ~NoNames() override { SetResolverForTest(nullptr); }
    std::vector<std::string> LookupHost(const std::string&) override { return {}; }
    std::vector<std::string> LookupAddr(const std::string&) override { return {}; }
};

// Only `Data` is filled; every other field of the `QueryResult` keeps its default.
QueryResult Result(Rows rows) {
    QueryResult q;
    q.Data = std::move(rows);
    return q;
}

// This is a plain substring test. Callers use it to match fragments of ODBC strings, SQL text and
// error text.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The first three groups are stored byte-reversed: 12345678 becomes 78 56 34 12, 9ABC becomes BC
// 9A, and DEF0 becomes F0 DE. The last eight bytes keep their order. The inventory test's expected
// text therefore checks that the connector reorders them.
Bytes GuidBytes() {
    // 12345678-9ABC-DEF0-0102-030405060708 as the server stores it.
    return {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
            0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
}

// sys.dm_os_sys_info as SQL Server 2008 (bytes, bigint) and 2019 (KiB) return it.
Row SysInfo2008() {
    // Memory is given in bytes here. For example, 17179869184 / 1024 = 16777216 KiB and
    // 8796092891136 / 1024 = 8589934464 KiB, which are the figures the inventory case expects
    // after conversion.
    return {{"cpu_count", int64_t{8}},
            {"hyperthread_ratio", int64_t{2}},
            {"physical_memory_in_bytes", int64_t{17179869184}},
            {"virtual_memory_in_bytes", int64_t{8796092891136}},
            {"sqlserver_start_time", types::Time::FromCivil(2024, 3, 1, 8, 0, 0, 0, 0)}};
}
// This row is already in KiB. The expected figures equal the raw values, so nothing may be divided
// for this generation.
Row SysInfo2019() {
    return {{"cpu_count", int64_t{16}},
            {"hyperthread_ratio", int64_t{8}},
            {"physical_memory_kb", int64_t{33554432}},
            {"virtual_memory_kb", int64_t{137438953344}},
            {"sqlserver_start_time", types::Time::FromCivil(2025, 6, 2, 9, 30, 0, 0, 0)}};
}

// A SQL Server that answers the inventory's queries; sysInfo is its
// dm_os_sys_info row and pages the size of the data file.
result::Result<QueryResult> Server(const std::string& sql, const Row& sysInfo, int64_t pages) {
    // This exact text is the connection test query. One row with an unnamed column is enough for
    // it to pass.
    if (sql == "SELECT 1") return Result({{{"", int64_t{1}}}});
    if (Has(sql, "MachineName")) return Result({{{"HOST_NAME", std::string("db1")}}});
    // A null instance name must come out as an empty `Instance` and as "DEFAULT" in resource
    // identifiers.
    if (Has(sql, "InstanceName")) return Result({{{"InstanceName", Value()}}});
    if (Has(sql, "@@VERSION")) {
        return Result({{{"Version", std::string("Microsoft SQL Server 2019 (RTM)")}}});
    }
    // An exact match is used. The second database has a null collation, which the inventory must
    // tolerate without dropping the row.
    if (sql == "SELECT * FROM sys.databases") {
        return Result({{{"database_id", int64_t{1}},
                        {"name", std::string("master")},
                        {"collation_name", std::string("SQL_Latin1_General_CP1_CI_AS")},
                        {"create_date", types::Time::FromCivil(2003, 4, 8, 9, 13, 36, 0, 0)},
                        {"compatibility_level", int64_t{150}},
                        {"recovery_model_desc", std::string("SIMPLE")}},
                       {{"database_id", int64_t{5}},
                        {"name", std::string("sales")},
                        {"collation_name", Value()},
                        {"create_date", types::Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 0)},
                        {"compatibility_level", int64_t{100}},
                        {"recovery_model_desc", std::string("FULL")}}});
    }
    // Session 52 has no `connect_time` and a 3-byte `connection_id`. The inventory keeps only
    // session 51, and the connections score becomes "partial".
    if (Has(sql, "dm_exec_connections")) {
        return Result({{{"session_id", int64_t{51}},
                        {"connect_time", types::Time::FromCivil(2025, 6, 2, 10, 0, 0, 0, 0)},
                        {"net_transport", std::string("TCP")},
                        {"client_net_address", std::string("10.1.2.3")},
                        {"client_tcp_port", int64_t{50123}},
                        {"local_net_address", std::string("10.1.2.9")},
                        {"local_tcp_port", int64_t{1433}},
                        {"num_reads", int64_t{12}},
                        {"num_writes", int64_t{7}},
                        {"connection_id", GuidBytes()}},
                       {{"session_id", int64_t{52}},
                        {"net_transport", std::string("TCP")},
                        {"client_net_address", std::string("10.1.2.4")},
                        {"local_net_address", std::string("10.1.2.9")},
                        {"local_tcp_port", int64_t{1433}},
                        {"connection_id", Bytes{1, 2, 3}}}});
    }
    // The connector quotes the session id as a string in its lookup. Only session 51 has a session
    // row, which ties it to database 5.
    if (Has(sql, "dm_exec_sessions where session_id='51'")) {
        return Result({{{"program_name", std::string("app.exe")},
                        {"login_name", std::string("CORP\\svc")},
                        {"host_name", std::string("APP1")},
                        {"database_id", int64_t{5}}}});
    }
    // Master has a single 512-page data file, so it contributes one size row.
    if (Has(sql, "master_files where database_id='1'")) {
        return Result({{{"name", std::string("master")},
                        {"type_desc", std::string("ROWS")},
                        {"size", int64_t{512}},
                        {"physical_name", std::string("C:\\data\\master.mdf")}}});
    }
    // Sales has two files: its data file of `pages` pages and a 10-page log. This gives three size
    // rows in total together with master.
    if (Has(sql, "master_files where database_id='5'")) {
        return Result({{{"name", std::string("sales")},
                        {"type_desc", std::string("ROWS")},
                        {"size", pages},
                        {"physical_name", std::string("C:\\data\\sales.mdf")}},
                       {{"name", std::string("sales_log")},
                        {"type_desc", std::string("LOG")},
                        {"size", int64_t{10}},
                        {"physical_name", std::string("C:\\data\\sales.ldf")}}});
    }
    // This returns the row given by the caller, so one server can play either generation.
    if (Has(sql, "dm_os_sys_info")) return Result({sysInfo});
    if (Has(sql, "dm_os_sys_memory")) {
        return Result(
            {{{"total_physical_memory_kb", int64_t{33554432}},
              {"available_physical_memory_kb", int64_t{1048576}},
              {"system_memory_state_desc", std::string("Available physical memory is high")}}});
    }
    // Any other query gets zero rows rather than an error.
    return Result({});
}

// The address and port match session 51's local address and port, which is what links that
// connection to the instance.
settings::ConnectionStringData Data() {
    settings::ConnectionStringData d;
    d.Address = "10.1.2.9";
    d.Port = 1433;
    return d;
}

// User ids count up from 1 in list order, and every username is "sa". Tests use these ids to tell
// which credential won.
std::vector<settings::VServerCredential> Creds(std::vector<std::string> passwords) {
    std::vector<settings::VServerCredential> out;
    int64_t id = 1;
    for (auto& p : passwords) {
        settings::VServerCredential c;
        c.UserID = id++;
        c.Username = "sa";
        c.Password = p;
        out.push_back(c);
    }
    return out;
}

// Each test gets a fresh client, resolver and target. Constructing the members registers the test
// hooks, and destroying them removes the hooks.
class MSSQLTest : public ::testing::Test {
  protected:
    RecordedClient client;
    NoNames names;
    std::shared_ptr<DatabaseConfig> config = std::make_shared<DatabaseConfig>();
    types::DiscoveryTarget target;
    settings::LevelDataDiscoveryDB spec;
    // `AppCompID` is 2^53+1. The resources test checks that these digits survive JSON encoding
    // unchanged.
    void SetUp() override {
        spec.DBType = 1;
        spec.AppCompID = 9007199254740993;  // past what a double holds exactly
        spec.DeviceID = 4;
    }
    // Returns an empty string both when no score map exists and when the key is absent.
    std::string ScoreOf(const char* key) {
        if (!target.DiscoveryScores) return "";
        auto it = target.DiscoveryScores->find(key);
        return it == target.DiscoveryScores->end() ? "" : it->second;
    }
};

TEST_F(MSSQLTest, InventoryOfBothServerGenerations) {
    struct Case {
        Row sysInfo;
        int64_t physicalKb, virtualKb, cpus;
    };
    // The expected values are in KiB. The 2008 row is divided by 1024, and the 2019 row passes
    // through unchanged.
    const Case cases[] = {{SysInfo2008(), 16777216, 8589934464, 8},
                          {SysInfo2019(), 33554432, 137438953344, 16}};
    for (const Case& c : cases) {
        // The target is reset for each case, so scores from the first generation cannot satisfy
        // the second.
        target = types::DiscoveryTarget();
        // Capturing `c` by reference is valid because the lambda is only called inside this
        // iteration.
        client.answer = [&](const std::string&, const std::string& sql) {
            return Server(sql, c.sysInfo, 1000);
        };
        MSSQLDB db(config);
        db.SetConnectionStringData(Data());
        db.SetCredentials("sa", "pw");
        // `Connect` and `TestConnection` return an error value, so false means success.
        ASSERT_FALSE(db.Connect());
        ASSERT_FALSE(db.TestConnection());
        std::shared_ptr<BasicInfo> info = db.GetBasicInfo(target);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Hostname, "db1");
        EXPECT_EQ(info->Instance, "");
        ASSERT_EQ(info->CommonInfo.Databases.size(), 2u);
        // The integer 150 from the server is expected back as text.
        EXPECT_EQ(info->CommonInfo.Databases[0].CompatibilityLevel, "150");
        EXPECT_EQ(info->CommonInfo.Databases[1].RecoveryModel, "FULL");
        // The connection whose identifier is not 16 bytes is left out.
        ASSERT_EQ(info->CommonInfo.Connections.size(), 1u);
        const DBConnection& conn = info->CommonInfo.Connections[0];
        EXPECT_EQ(conn.ConnectionID, "12345678-9ABC-DEF0-0102-030405060708");
        EXPECT_EQ(conn.ProgramName, "app.exe");
        EXPECT_EQ(conn.LoginName, "CORP\\svc");
        EXPECT_EQ(conn.DatabaseID, 5);
        // There is one entry per file across both databases. The first is master's 512 pages at
        // 8096 bytes per page.
        ASSERT_EQ(info->CommonInfo.DBSizes.size(), 3u);
        EXPECT_EQ(info->CommonInfo.DBSizes[0].Size, 512 * 8096);
        ASSERT_TRUE(info->ExtraInfo);
        EXPECT_EQ(info->ExtraInfo->SysInfo.CPUCount, c.cpus);
        EXPECT_EQ(info->ExtraInfo->SysInfo.PhysicalMemoryKb, c.physicalKb);
        EXPECT_EQ(info->ExtraInfo->SysInfo.VirtualMemoryKb, c.virtualKb);
        EXPECT_EQ(info->ExtraInfo->SysMemory.AvailablePhysicalMemoryKb, 1048576);
        EXPECT_EQ(ScoreOf(types::ScoreKeyDatabaseList), "ok");
        // "partial" because one of the two recorded connections was dropped. The lists, sizes and
        // system information are complete, so they score "ok".
        EXPECT_EQ(ScoreOf(types::ScoreKeyDatabaseConnections), "partial");
        EXPECT_EQ(ScoreOf(types::ScoreKeyDatabaseSizes), "ok");
        EXPECT_EQ(ScoreOf(types::ScoreKeyDatabaseInformation), "ok");
    }
}

TEST_F(MSSQLTest, ResourcesInOrderWithExactIntegers) {
    // 2^50+1 pages times 8096 is about 9.1e18. This still fits in int64, even after adding the
    // log's 80960 bytes, but it is past 2^53, where doubles stop holding every integer.
    const int64_t pages = 1125899906842625;  // 2^50 + 1 pages: bytes past 2^53
    client.answer = [&](const std::string&, const std::string& sql) {
        return Server(sql, SysInfo2019(), pages);
    };
    MSSQLDB db(config);
    db.SetConnectionStringData(Data());
    db.SetCredentials("sa", "pw");
    ASSERT_FALSE(db.Connect());
    // The spec set in `SetUp` supplies the component and device ids for the records.
    Resources list = db.GetResources(target, "agenthost", spec, {});
    // The instance, then the databases, then the files.
    std::vector<std::string> ids;
    for (const auto& r : list) ids.push_back(r.Resource->Identifier);
    // "DEFAULT" comes from the null instance name. "DB1" is the hostname "db1" upper-cased, while
    // file identifiers keep the lower-case form.
    const std::string inst = "database_instance|DEFAULT|DB1";
    // A file identifier joins the MD5 of its physical path, its database name and the lower-case
    // hostname. Files follow master first, then sales in file order.
    EXPECT_EQ(ids, (std::vector<std::string>{
                       inst, "database|1|" + inst, "database|5|" + inst,
                       "file|" + utils::StringToMD5("C:\\data\\master.mdf") + "|master|db1",
                       "file|" + utils::StringToMD5("C:\\data\\sales.mdf") + "|sales|db1",
                       "file|" + utils::StringToMD5("C:\\data\\sales.ldf") + "|sales|db1"}));
    ASSERT_EQ(list.size(), 6u);
    EXPECT_TRUE(list[0].Resource->DefaultInstance);
    EXPECT_EQ(list[0].Resource->DatabaseType, "Microsoft SQL");
    // `list[2]` is the sales database. It has one connection because session 51 belongs to
    // database 5 and session 52 was dropped. The port recorded is the server's local port 1433,
    // not the client's 50123.
    ASSERT_EQ(list[2].Connections.size(), 1u);
    EXPECT_EQ(list[2].Connections[0].IP, "10.1.2.3");
    EXPECT_EQ(list[2].Connections[0].Port, 1433);

    auto payload = ConvertResourcesToPayload(list);
    ASSERT_EQ(payload.size(), 6u);
    // The two-file database sums its sizes; the instance keeps the component id.
    auto field = [&](size_t i, const char* key) {
        const json::Value::Map* r = payload[i].at("resource").AsMap();
        return r && r->count(key) ? r->at(key) : json::Value();
    };
    const json::Value size = field(2, "size");
    // The size must be stored as an integer. If it went through a double, the exact sum past 2^53
    // could not be compared.
    ASSERT_TRUE(size.AsInt()) << json::Encode(size);
    // A database's size is the sum of its files. For sales this is `pages` * 8096 + 10 * 8096.
    EXPECT_EQ(*size.AsInt(), pages * 8096 + 10 * 8096);
    const json::Value file = field(4, "size");
    ASSERT_TRUE(file.AsInt());
    EXPECT_EQ(*file.AsInt(), pages * 8096);
    const std::string instance = json::Encode(payload[0]);
    // The component id must appear with all its digits. Rounding through a double would change the
    // final digit.
    EXPECT_TRUE(Has(instance, "9007199254740993")) << instance;
}

// No credentials are set here, yet `Connect` still succeeds because the recorded client accepts
// any ODBC string.
TEST_F(MSSQLTest, PageCountPastSixtyFourBitsGivesNoSize) {
    client.answer = [&](const std::string&, const std::string& sql) {
        // INT64_MAX / 8000 pages times 8096 bytes per page exceeds INT64_MAX. The sales data
        // file's size must therefore be left empty rather than wrap around.
        return Server(sql, SysInfo2019(), INT64_MAX / 8000);
    };
    MSSQLDB db(config);
    db.SetConnectionStringData(Data());
    ASSERT_FALSE(db.Connect());
    std::shared_ptr<BasicInfo> info = db.GetBasicInfo(target);
    ASSERT_EQ(info->CommonInfo.DBSizes.size(), 3u);
    // `DBSizes[1]` is the sales data file. Master's file before it is unaffected.
    EXPECT_FALSE(info->CommonInfo.DBSizes[1].Size.has_value());
}

// The attempts of one credential: the ODBC strings opened, in order.
struct Attempt {
    const char* name;
    // Receives the ODBC string of the session. It returns true when that session's test query
    // should fail with `failure`.
    std::function<bool(const std::string& odbc)> refuse;  // the test query fails
    const char* failure;                                  // its text
    int opens;                                            // sessions opened
    bool connected;
    // Checked against the final string opened, to show which variant the connector tried last.
    const char* lastHas;  // a part of the last ODBC string
};

TEST_F(MSSQLTest, WindowsAuthenticationAndUnencryptedRetries) {
    auto trusted = [](const std::string& o) { return Has(o, "Trusted_Connection=yes"); };
    auto encrypted = [](const std::string& o) { return Has(o, "Encrypt=yes"); };
    // The traces, in order: (1) the SQL login fails and Windows authentication passes, so 2 opens.
    // (2) TLS is refused for both logins, then the unencrypted SQL login passes, so 3 opens. (3) A
    // certificate failure stops after the two encrypted logins, so 2 opens. (4) Both logins are
    // refused, encrypted and then unencrypted, so 4 opens.
    const Attempt cases[] = {
        {"login refused, Windows authentication passes",
         [&](const std::string& o) { return !trusted(o); }, "Login failed for user 'sa'.", 2, true,
         "Trusted_Connection=yes"},
        {"TLS refused both ways, the unencrypted one passes", encrypted,
         "SSL Provider: The server does not support TLS", 3, true, "Encrypt=no"},
        {"certificate does not verify: no unencrypted try", encrypted,
         "SSL Provider: certificate verify failed: unable to get local issuer certificate", 2,
         false, "Trusted_Connection=yes"},
        {"everything refused", [](const std::string&) { return true; },
         "Login failed for user 'sa'.", 4, false, "Encrypt=no"},
    };
    for (const Attempt& c : cases) {
        // The log is cleared per case. The responder is replaced too, so each case's counts start
        // at zero.
        client.opened.clear();
        client.answer = [&](const std::string& odbc,
                            const std::string& sql) -> result::Result<QueryResult> {
            if (c.refuse(odbc)) return result::Error(c.failure);
            return Server(sql, SysInfo2019(), 1);
        };
        // Kind 1 selects the SQL Server connector, as `ConnectorKinds` shows.
        DriverResult r = GetODBCDriver(1, nullptr, Creds({"pw"}), config, nullptr, Data());
        EXPECT_EQ(client.opened.size(), size_t(c.opens)) << c.name;
        EXPECT_EQ(!r.Err, c.connected) << c.name << ": " << r.Err.Text();
        ASSERT_FALSE(client.opened.empty());
        EXPECT_TRUE(Has(client.opened.back(), c.lastHas)) << c.name << ": " << client.opened.back();
        // The first string names the installed "ODBC Driver 17" and requires certificate checking
        // with `TrustServerCertificate=no`.
        EXPECT_TRUE(Has(client.opened.front(), "Driver={ODBC Driver 17 for SQL Server};"));
        EXPECT_TRUE(Has(client.opened.front(), "TrustServerCertificate=no"));
        if (!c.connected) {
            EXPECT_TRUE(Has(r.Err.Text(), c.failure)) << r.Err.Text();
            // A failure text must carry the driver's words but show the password only masked.
            EXPECT_FALSE(Has(r.Err.Text(), "password=pw")) << r.Err.Text();
            EXPECT_TRUE(Has(r.Err.Text(), "password=<secret>")) << r.Err.Text();
        }
    }
}

// PostgreSQL tries once more without TLS when the server refuses TLS, and
// only then; the alternate databases each take their own try.
TEST_F(MSSQLTest, PostgresRetriesWithoutTlsOnlyWhenTheServerRefusesIt) {
    struct Case {
        const char* refusal;  // of the connections with TLS
        bool plainPasses;     // the login without TLS
        size_t opens, plainOpens;
    };
    // The traces: both TLS refusals are followed by one retry without TLS that passes, so 2 opens.
    // A password failure is not a TLS refusal, so only the configured database, postgres and
    // template1 are tried, giving 3 opens. When the login without TLS also fails, each of the
    // three databases is tried with and without TLS, giving 6 opens.
    const Case cases[] = {
        {"could not connect: server does not support SSL, but SSL was required", true, 2, 1},
        {"SSL error: error:0A000102:SSL routines::unsupported protocol", true, 2, 1},
        {"FATAL: password authentication failed for user \"sa\"", true, 3, 0},
        // As configured, then postgres and template1, each without TLS too.
        {"server does not support SSL, but SSL was required", false, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        client.opened.clear();
        client.answer = [&](const std::string& odbc,
                            const std::string& sql) -> result::Result<QueryResult> {
            // Only strings carrying "SSLmode=disable;" get past the TLS refusal. Every other
            // attempt sees this case's refusal text.
            if (!Has(odbc, "SSLmode=disable;")) return result::Error(c.refusal);
            if (!c.plainPasses) return result::Error("password authentication failed");
            return Server(sql, SysInfo2019(), 1);
        };
        DriverResult r = GetODBCDriver(3, nullptr, Creds({"pw"}), config, nullptr, Data());
        size_t plain = 0;
        for (const std::string& o : client.opened) plain += Has(o, "SSLmode=disable;");
        EXPECT_EQ(client.opened.size(), c.opens);
        EXPECT_EQ(plain, c.plainOpens);
        ASSERT_FALSE(client.opened.empty());
        EXPECT_TRUE(Has(client.opened.front(), "SSLmode=require;")) << client.opened.front();
        // A connection is expected only when the attempt without TLS both happens and passes.
        const bool connected = c.plainPasses && c.plainOpens > 0;
        EXPECT_EQ(!r.Err, connected) << r.Err.Text();
        if (connected) {
            // The stored connection string reflects the attempt that passed (sslmode=disable),
            // with the password masked.
            EXPECT_EQ(r.DB->GetConnectionString(),
                      "host=10.1.2.9 user=sa  password=<secret> port=1433 sslmode=disable");
        } else {
            // On failure the caller sees the original TLS refusal text, not only the later
            // password error.
            EXPECT_TRUE(Has(r.Err.Text(), c.refusal)) << r.Err.Text();
        }
    }
}

TEST_F(MSSQLTest, CredentialLoopStopsAtTheFirstLoginThatPasses) {
    client.answer = [&](const std::string& odbc,
                        const std::string& sql) -> result::Result<QueryResult> {
        // Only the second credential's password opens a working session. Every other login fails
        // with the SQL Server login message.
        if (!Has(odbc, "PWD=good;")) return result::Error("Login failed for user 'sa'.");
        return Server(sql, SysInfo2019(), 1);
    };
    DriverResult r =
        GetODBCDriver(1, nullptr, Creds({"bad", "good", "unused"}), config, nullptr, Data());
    EXPECT_FALSE(r.Err) << r.Err.Text();
    // The result reports the id of the credential that passed: 2, the second in the list.
    EXPECT_EQ(r.UserID, 2);
    ASSERT_TRUE(r.DB);
    // The connection string is built from the passing credential, with its password masked and
    // encryption on.
    EXPECT_EQ(r.DB->GetConnectionString(),
              "server=10.1.2.9;user id=sa;password=<secret>;port=1433;encrypt=true;");
    // The third credential must never be tried once the second has passed.
    for (const std::string& o : client.opened) EXPECT_FALSE(Has(o, "PWD=unused")) << o;
}

// The class of the connector made, by name; empty for none.
std::string ClassOf(const SQLDB* db) {
    // A null connector maps to the empty string, which the cases use for "none made".
    if (!db) return "";
    if (dynamic_cast<const MSSQLDB*>(db)) return "MSSQLDB";
    if (dynamic_cast<const PostgresDB*>(db)) return "PostgresDB";
    if (dynamic_cast<const Unsupported*>(db)) return "Unsupported";
    // This is any `SQLDB` that is not one of the three checked classes.
    return "another";
}

TEST_F(MSSQLTest, ConnectorKinds) {
    client.answer = [&](const std::string&, const std::string& sql) {
        return Server(sql, SysInfo2019(), 1);
    };
    struct Case {
        int kind;
        const char* made;   // the connector's class; empty for none
        const char* error;  // null: connected
        int64_t userId;
    };
    // Two credentials: the first that passes wins, an unsupported kind fails
    // once for each, a kind that is not accepted tries none.
    const Case cases[] = {{1, "MSSQLDB", nullptr, 1},
                          {3, "PostgresDB", nullptr, 1},
                          {2, "Unsupported", "implement me\nimplement me", 2},
                          {4, "Unsupported", "implement me\nimplement me", 2},
                          {0, "", "Incorrect database type", -1},
                          {5, "", "Incorrect database type", -1}};
    for (const Case& c : cases) {
        client.opened.clear();
        DriverResult r =
            GetODBCDriver(c.kind, nullptr, Creds({"pw", "pw2"}), config, nullptr, Data());
        EXPECT_EQ(ClassOf(r.DB.get()), c.made) << c.kind;
        if (c.error) {
            EXPECT_EQ(r.Err.Text(), c.error) << c.kind;
        } else {
            EXPECT_FALSE(r.Err) << c.kind << ": " << r.Err.Text();
        }
        EXPECT_EQ(r.UserID, c.userId) << c.kind;
        // An empty `made` string means no connector was made. Neither that case nor the
        // unsupported kinds may open any session.
        if (!*c.made || c.kind == 2 || c.kind == 4) {
            EXPECT_TRUE(client.opened.empty()) << c.kind;
        }
    }
}

// The link to SQL Server through a connector, recorded: the credentials it
// was built and tried with, the port and the connector of each attempt.
class RecordedLink {
  public:
    // Holds both "build for ..." entries from `MakeConnector` and "id:port via" entries from
    // `Attempt`, interleaved in call order.
    std::vector<std::string> attempts;  // "user id:port via"
    int builds = 0;
    // By default every attempt through the link fails. Cases replace this with a test on the port.
    std::function<bool(int port)> passes = [](int) { return false; };
    // This is the object a passing attempt returns. Tests compare pointers against it, so its
    // class is irrelevant.
    std::shared_ptr<SQLDB> through = std::make_shared<Unsupported>(nullptr);
    // Every build hands back this same connector, which is how `Attempt` labels a connector as "
    // built".
    std::shared_ptr<connectors::Connector> built = std::make_shared<connectors::ZWPConnector>();
    // The caller's own connector, set by the test, so attempts through it are labelled " given".
    connectors::Connector* given = nullptr;

    // Installs both callbacks on the private link and registers it as the process-wide link. The
    // destructor unregisters it.
    RecordedLink() {
        link_.MakeConnector = [this](const settings::ConnectionStringData& data,
                                     const settings::VServerCredential& cred,
                                     const std::shared_ptr<DatabaseConfig>&,
                                     const ServiceLinkOptions& options) {
            ++builds;
            attempts.push_back("build for " + std::to_string(cred.UserID) + " at " + data.Address +
                               ":" + std::to_string(data.Port) + " " + options.RemoteCollectorZWP);
            return built;
        };
        link_.Attempt = [this](const settings::VServerCredential& cred,
                               const std::shared_ptr<DatabaseConfig>&,
                               const settings::ConnectionStringData& data,
                               std::shared_ptr<connectors::Connector> via)
            -> result::Result<std::shared_ptr<SQLDB>> {
            // A connector is labelled " built" if it is the exact shared pointer returned by
            // builds, " given" if it is the caller's raw pointer, and " ?" otherwise.
            const std::string what = std::to_string(cred.UserID) + ":" + std::to_string(data.Port) +
                                     (via == built         ? " built"
                                      : via.get() == given ? " given"
                                                           : " ?");
            attempts.push_back(what);
            // Only the port decides whether an attempt passes. A successful attempt returns
            // `through`, not an MSSQL connector.
            if (passes(data.Port)) return through;
            // The text starts with "link ", which `Shape` turns into an L.
            return result::Error("link " + what);
        };
        SetZWPLink(&link_);
    }
    ~RecordedLink() { SetZWPLink(nullptr); }

  private:
    ZWPLink link_;
};

// The failures of a joined error, one letter a line: T a test query, L the
// link, ? anything else.
std::string Shape(const std::string& text) {
    std::string out;
    size_t at = 0;
    // Using `<=` makes every line count, including an empty one. An empty text yields "?", and a
    // trailing newline adds a final "?".
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // `rfind` with a starting position of 0 checks only for a prefix, so each line is
        // classified by how it begins.
        out += line.rfind("Failed to perform the test query", 0) == 0 ? 'T'
               : line.rfind("link ", 0) == 0                          ? 'L'
                                                                      : '?';
        at = end + 1;
    }
    return out;
}

TEST_F(MSSQLTest, CredentialLoopThroughTheLink) {
    // Every direct session fails its test query with a login error. Only the link can make a
    // credential pass.
    client.answer = [&](const std::string&, const std::string&) -> result::Result<QueryResult> {
        return result::Error("Login failed for user 'sa'.");
    };
    connectors::ZWPConnector callers;
    // The first member is the remote collector name. It appears as "zwp-7" in the recorded build
    // entries.
    const ServiceLinkOptions options{"zwp-7"};
    struct Case {
        const char* name;
        bool givenConnector, withOptions, last;
        std::function<bool(int)> passes;
        size_t credentials;
        std::vector<std::string> attempts;
        bool connected;
        int64_t userId;
        const char* shape;  // of the joined failures
    };
    const auto never = [](int) { return false; };
    // Each credential without a link leaves four T failures. With a link, its L failures sit
    // between the second and third T. Case one has three credentials of TTLLTT each: one attempt
    // on 1433 and then on port 0 for the first, and two port 0 attempts for each later credential.
    // A connector is built only once, at credential 1's first test failure.
    const Case cases[] = {
        {"built once at the first test failure; port 0 kept after the last entry's retry",
         false,
         true,
         true,
         never,
         3,
         {"build for 1 at 10.1.2.9:1433 zwp-7", "1:1433 built", "1:0 built", "2:0 built",
          "2:0 built", "3:0 built", "3:0 built"},
         false,
         3,
         "TTLLTTTTLLTTTTLLTT"},
        {"the retry on port 0 passes",
         false,
         true,
         true,
         [](int port) { return port == 0; },
         2,
         {"build for 1 at 10.1.2.9:1433 zwp-7", "1:1433 built", "1:0 built"},
         true,
         1,
         ""},
        {"the first attempt passes",
         false,
         true,
         true,
         [](int) { return true; },
         2,
         {"build for 1 at 10.1.2.9:1433 zwp-7", "1:1433 built"},
         true,
         1,
         ""},
        {"the caller's connector, never a built one",
         true,
         true,
         false,
         never,
         2,
         {"1:1433 given", "2:1433 given"},
         false,
         2,
         "TTLTTTTLTT"},
        {"neither a connector nor options: no link",
         false,
         false,
         true,
         never,
         2,
         {},
         false,
         2,
         "TTTTTTTT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.opened.clear();
        // Constructing the link here registers it for this case only. It is destroyed, and so
        // unregistered, at the end of the iteration.
        RecordedLink link;
        link.given = &callers;
        link.passes = c.passes;
        settings::ConnectionStringData data = Data();
        // The first case's name ties keeping port 0 to the entry being the last. Only the
        // given-connector case sets this flag false.
        data.Last = c.last;
        std::vector<std::string> passwords(c.credentials, "pw");
        // The caller's connector and the options are each passed or withheld per case. Withholding
        // both leaves no link to try.
        DriverResult r = GetODBCDriver(1, c.givenConnector ? &callers : nullptr, Creds(passwords),
                                       config, c.withOptions ? &options : nullptr, data);
        EXPECT_EQ(link.attempts, c.attempts);
        EXPECT_EQ(r.UserID, c.userId);
        if (c.connected) {
            EXPECT_FALSE(r.Err) << r.Err.Text();
            EXPECT_EQ(r.DB, link.through);
        } else {
            EXPECT_EQ(Shape(r.Err.Text()), c.shape) << r.Err.Text();
            // Even when every attempt fails, the result still carries an MSSQL connector.
            EXPECT_EQ(ClassOf(r.DB.get()), "MSSQLDB");
        }
        // The connector's own connection data keeps its port.
        for (const std::string& o : client.opened)
            EXPECT_TRUE(Has(o, "Server=10.1.2.9,1433;")) << o;
    }
}

TEST_F(MSSQLTest, EmptyCredentialListIsAnError) {
    // Both SQL Server and PostgreSQL reject an empty list before opening anything. They report id
    // -1.
    for (int kind : {1, 3}) {
        DriverResult r = GetODBCDriver(kind, nullptr, {}, config, nullptr, Data());
        EXPECT_EQ(r.Err.Text(), "no database credentials");
        EXPECT_EQ(r.UserID, -1);
        EXPECT_TRUE(client.opened.empty());
    }
}

TEST_F(MSSQLTest, MissingDriverIsNamed) {
    // With no driver names installed, the SQL Server connector must fail before it opens any
    // session. Its error text names the missing driver.
    client.drivers.clear();
    DriverResult r = GetODBCDriver(1, nullptr, Creds({"pw"}), config, nullptr, Data());
    ASSERT_TRUE(r.Err);
    EXPECT_TRUE(Has(r.Err.Text(), "no SQL Server ODBC driver is installed")) << r.Err.Text();
    EXPECT_TRUE(client.opened.empty());
}

}  // namespace
}  // namespace quillet::database
