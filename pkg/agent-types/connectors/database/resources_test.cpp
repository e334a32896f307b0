// The resource records of a reached instance as a whole, for each kind of
// server: the instance with its endpoints, the databases with their
// connections, the files and the tablespaces, from an inventory that holds
// every shape the readers give.
#include "pkg/agent-types/connectors/database/resources.h"

#include <gtest/gtest.h>

#include "pkg/agent-types/connectors/database/host.h"
#include "pkg/agent-types/connectors/database/mssql.h"
#include "pkg/agent-types/utils/strings.h"
#include "test/support/testsupport.h"

namespace quillet::database {
namespace {

// Fixed name lookups in both directions.
class FixedNames : public Resolver {
  public:
    // hosts answers LookupHost and addrs answers LookupAddr; any name not in them gives an empty
    // list.
    std::map<std::string, std::vector<std::string>> hosts, addrs;
    // Installs itself on construction and removes itself on destruction, so each loop pass scopes
    // its own lookups.
    FixedNames() { SetResolverForTest(this); }
    ~FixedNames() override { SetResolverForTest(nullptr); }
    std::vector<std::string> LookupHost(const std::string& name) override {
        auto it = hosts.find(name);
        return it == hosts.end() ? std::vector<std::string>{} : it->second;
    }
    std::vector<std::string> LookupAddr(const std::string& address) override {
        auto it = addrs.find(address);
        return it == addrs.end() ? std::vector<std::string>{} : it->second;
    }
};

DBInfo Database(std::optional<int64_t> id, const std::string& name) {
    DBInfo d;
    d.ID = id;
    d.Name = name;
    d.Collate = "C";
    // Fixed values keep the expected fixture text the same on every run.
    d.CreationDate = types::Time::FromCivil(2024, 1, 2, 3, 4, 5, 0, 0);
    d.CompatibilityLevel = "150";
    d.RecoveryModel = "FULL";
    d.Owner = "postgres";
    d.LC_CType = "en_US.UTF-8";
    d.IsTemplate = true;
    d.AllowConnections = true;
    d.ConnectionLimit = -1;
    d.LastSystemOID = 13756;
    d.FrozenIDS = "726";
    d.MultixactIDS = "1";
    d.Privileges = "=Tc/postgres";
    return d;
}

DBSize File(std::optional<int64_t> db, const std::string& dbName, const std::string& name,
            std::optional<int64_t> size, const std::string& path) {
    DBSize s;
    s.Name = name;
    s.DatabaseName = dbName;
    s.DatabaseID = db;
    s.Type = "ROWS";
    s.Size = size;
    s.Path = path;
    s.CreateDate = types::Time::FromCivil(2023, 5, 6, 7, 8, 9, 0, 0);
    return s;
}

DBConnection Conn(std::optional<int64_t> db, const std::string& client, const std::string& local,
                  int64_t port, const std::string& host, const std::string& id) {
    DBConnection c;
    c.DatabaseID = db;
    c.ClientAddress = client;
    c.LocalAddress = local;
    c.LocalPort = port;
    c.HostName = host;
    c.Transport = "TCP";
    c.ProgramName = "app.exe";
    c.LoginName = "CORP\\svc";
    c.NumReads = 12;
    c.NumWrites = 7;
    c.ConnectionID = id;
    return c;
}

// An inventory with two databases of one file each and one of two files, a
// database and a file without an identifier, and connections from addresses
// and names: twins, ones of no or another database, one without an address
// and one of the agent's own host.
BasicInfo Inventory(const std::string& agentHost) {
    BasicInfo info;
    info.IPAddress = "10.1.2.9";
    info.Hostname = "db1";
    info.Version = "16.0";
    CommonInfo& ci = info.CommonInfo;
    ci.Databases = {Database(1, "master"), Database(5, "sales"), Database(std::nullopt, "lost"),
                    Database(7, "empty")};
    // "sales" names the existing tablespace "fast"; "empty" names one that has no record.
    ci.Databases[1].Tablespace = "fast";
    ci.Databases[3].Tablespace = "missing";
    // "sales" has three size rows, one without a size; the "lost" row has no database id and so is
    // skipped.
    ci.DBSizes = {File(1, "master", "master", 4194304, "C:\\data\\master.mdf"),
                  File(5, "sales", "sales", 8096000, "C:\\data\\sales.mdf"),
                  File(5, "sales", "sales_log", std::nullopt, "C:\\data\\sales.ldf"),
                  File(5, "sales", "sales_2", 80960, "C:\\data\\sales2.ndf"),
                  File(std::nullopt, "lost", "lost", 1, "C:\\data\\lost.mdf")};
    // id-1 and id-2 are twins. id-9, id-10 and id-11 carry a zero, a missing and an unknown
    // database id. id-6 has neither an address nor a host name. id-7 is dropped only where its
    // listener and port match the configured ones. id-5 reports port 0.
    ci.Connections = {Conn(5, "192.0.2.10", "10.1.2.9", 1433, "APP1", "id-1"),
                      Conn(5, "192.0.2.10", "10.1.2.9", 1433, "APP1", "id-2"),
                      Conn(5, "192.0.2.11", "", 1433, "APP2", "id-3"),
                      Conn(5, "app3.corp.example.com", "", 1433, "APP3", "id-4"),
                      Conn(5, "app4", "db1.corp.example.com", 0, "APP4", "id-5"),
                      Conn(5, "app5", "", 1433, "", "id-6"),
                      Conn(5, "app6", "", 1433, agentHost, "id-7"),
                      Conn(1, "192.0.2.12", "10.1.2.9", 50000, "APP5", "id-8"),
                      Conn(0, "192.0.2.13", "10.1.2.9", 1433, "APP6", "id-9"),
                      Conn(std::nullopt, "192.0.2.14", "10.1.2.9", 1433, "APP7", "id-10"),
                      Conn(9, "192.0.2.15", "10.1.2.9", 1433, "APP8", "id-11")};
    // "fast" is the tablespace "sales" names; "pg_default" carries only its oid and name.
    DBTablespace fast;
    fast.Oid = 16400;
    fast.Name = "fast";
    fast.Username = "postgres";
    fast.Location = "/ssd";
    fast.Size = 8192;
    DBTablespace plain;
    plain.Oid = 1663;
    plain.Name = "pg_default";
    ci.Tablespaces = {fast, plain};
    // Only the SQL Server cases read these figures.
    info.ExtraInfo = std::make_shared<ExtraInfo>();
    info.ExtraInfo->SysInfo.CPUCount = 16;
    info.ExtraInfo->SysInfo.HyperthreadRatio = 8;
    info.ExtraInfo->SysInfo.PhysicalMemoryKb = 33554432;
    info.ExtraInfo->SysInfo.VirtualMemoryKb = 137438953344;
    info.ExtraInfo->SysInfo.SQLServerStartTime = types::Time::FromCivil(2025, 6, 2, 9, 30, 0, 0, 0);
    info.ExtraInfo->SysMemory.AvailablePhysicalMemoryKb = 1048576;
    info.ExtraInfo->SysMemory.SystemMemoryStateDesc = "Available physical memory is high";
    return info;
}

// A line per record, the agent's own host name shown as "<agent>".
std::string Lines(const Resources& list, const std::string& agentHost) {
    // Replacing the agent's host name keeps the fixtures independent of the machine running the
    // test.
    std::string out;
    for (const auto& r : list) out += json::Encode(r) + "\n";
    return utils::ReplaceAll(out, "\"" + agentHost + "\"", "\"<agent>\"");
}

TEST(ResourcesWhole, RecordsOfEachKindOfServer) {
    const std::string agentHost = AgentHostName();
    ASSERT_FALSE(agentHost.empty()) << "set-up: the machine's host name cannot be read";
    struct Case {
        const char* name;
        int kind;
        std::string instance;  // of the inventory
        std::string address;   // of the connection
        int64_t port;
        bool ignoreLogins;
        bool hostname;  // the inventory read the server's host name
        int64_t device;
    };
    // Empty instances take "FROMSTRING" from the connection string. The second case clears the
    // host name, so its identifier uses the address in upper case; its device id of 0 drops the
    // device relation. Oracle's port 0 becomes 1521.
    const Case cases[] = {
        {"mssql_default", 1, "", "10.1.2.9", 1433, false, true, 4},
        {"mssql_named_by_address", 1, "SALES", "db1.corp.example.com", 1433, true, false, 0},
        {"oracle", 2, "ORCL", "10.1.2.9", 0, false, true, 4},
        {"postgres", 3, "", "db1.corp.example.com", 5432, false, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedNames names;
        names.hosts["db1.corp.example.com"] = {"10.1.2.9"};
        names.addrs["10.1.2.9"] = {"db1.corp.example.com", "db1-alias.corp.example.com"};
        auto config = std::make_shared<DatabaseConfig>();
        config->IgnoreLoginNames = c.ignoreLogins;
        // An MSSQLDB serves every kind; the builder only reads the connection string data from it.
        MSSQLDB db(config);
        settings::ConnectionStringData cd;
        cd.Address = c.address;
        cd.Port = c.port;
        cd.Instance = "FROMSTRING";
        db.SetConnectionStringData(cd);
        settings::LevelDataDiscoveryDB spec;
        spec.DBType = c.kind;
        spec.AppCompID = 9007199254740993;
        spec.DeviceID = c.device;
        BasicInfo info = Inventory(agentHost);
        info.Instance = c.instance;
        if (!c.hostname) info.Hostname.clear();
        const std::string want = testsupport::ReadFile(
            testsupport::SourcePath("pkg/agent-types/connectors/database/testdata/resources_" +
                                    std::string(c.name) + ".txt"));
        std::string got =
            Lines(getResourcesLegacy(db, "agenthost", info, config.get(), spec), agentHost);
        // An empty fixture is reported as a set-up fault rather than as a mismatch.
        ASSERT_FALSE(want.empty()) << "set-up: fixture of " << c.name << " missing";
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace quillet::database
