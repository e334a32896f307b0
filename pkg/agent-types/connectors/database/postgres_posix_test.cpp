// The PostgreSQL connector and inventory against private PostgreSQL 15
// servers (test/db/pg_cluster.sh) through unixODBC and psqlODBC.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "pkg/agent-types/connectors/database/connstr.h"
#include "pkg/agent-types/connectors/database/driver.h"
#include "pkg/agent-types/connectors/database/odbc.h"
#include "pkg/agent-types/connectors/database/postgres.h"
#include "pkg/agent-types/connectors/database/resources.h"
#include "pkg/platform/bounded_run.h"
#include "test/support/testsupport.h"

namespace quillet::database {
namespace {

struct Cluster {
    std::string dir;
    int tlsPort = 0, plainPort = 0, tls10Port = 0;  // the last takes only TLS 1.0
    std::string user, password, superuser, superpassword, database, tablespace;
    bool up = false;
};
Cluster cluster;

std::string EnvValue(const std::string& env, const std::string& key) {
    size_t p = env.find(key + "=");
    if (p == std::string::npos) return "";
    p += key.size() + 1;
    if (p < env.size() && env[p] == '\'') {
        size_t end = env.find('\'', p + 1);
        return env.substr(p + 1, end - p - 1);
    }
    size_t end = env.find_first_of(" \n", p);
    return env.substr(p, end == std::string::npos ? std::string::npos : end - p);
}

class ClusterEnv : public ::testing::Environment {
  public:
    void SetUp() override {
        cluster.dir = "/tmp/quillet-pg-" + std::to_string(getpid());
        const std::string script = testsupport::SourcePath("test/db/pg_cluster.sh");
        // The servers are this process's: they are stopped when it ends,
        // also when it is killed before its tear-down.
        const std::string start =
            "'" + script + "' start " + cluster.dir + " " + std::to_string(getpid());
        if (std::system(start.c_str()) != 0) return;
        const std::string env = testsupport::ReadFile(cluster.dir + "/env");
        cluster.tlsPort = std::atoi(EnvValue(env, "PG_TLS_PORT").c_str());
        cluster.plainPort = std::atoi(EnvValue(env, "PG_PLAIN_PORT").c_str());
        cluster.tls10Port = std::atoi(EnvValue(env, "PG_TLS10_PORT").c_str());
        cluster.user = EnvValue(env, "PG_USER");
        cluster.password = EnvValue(env, "PG_PASSWORD");
        cluster.superuser = EnvValue(env, "PG_SUPERUSER");
        cluster.superpassword = EnvValue(env, "PG_SUPERPASSWORD");
        cluster.database = EnvValue(env, "PG_DATABASE");
        cluster.tablespace = EnvValue(env, "PG_TABLESPACE");
        setenv("ODBCSYSINI", EnvValue(env, "ODBCSYSINI").c_str(), 1);
        cluster.up = cluster.tlsPort > 0 && cluster.plainPort > 0 && cluster.tls10Port > 0;
    }
    void TearDown() override {
        const std::string script = testsupport::SourcePath("test/db/pg_cluster.sh");
        std::system(("'" + script + "' stop " + cluster.dir).c_str());
    }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new ClusterEnv);

settings::ConnectionStringData Data(int port, std::string database = "") {
    settings::ConnectionStringData d;
    d.Address = "127.0.0.1";
    d.Port = port;
    d.Database = std::move(database);
    d.Timeout = 10;
    return d;
}

std::vector<settings::VServerCredential> Creds(const std::string& user, const std::string& pw) {
    settings::VServerCredential c;
    c.UserID = 7;
    c.Username = user;
    c.Password = pw;
    return {c};
}

class PostgresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test command provides PostgreSQL: servers that do not start
        // are a failed set-up, never a reason to pass.
        if (!cluster.up) FAIL() << "set-up failed: the PostgreSQL test servers did not start";
    }
    std::shared_ptr<DatabaseConfig> config = std::make_shared<DatabaseConfig>();
    types::DiscoveryTarget target;
};

TEST_F(PostgresTest, InventoryOverTls) {
    auto r = GetODBCDriver(3, nullptr, Creds(cluster.user, cluster.password), config, nullptr,
                           Data(cluster.tlsPort));
    ASSERT_FALSE(r.Err) << r.Err.Text();
    EXPECT_EQ(r.UserID, 7);
    auto* pg = dynamic_cast<PostgresDB*>(r.DB.get());
    ASSERT_TRUE(pg);
    EXPECT_TRUE(pg->SSL());
    // No database named: the user's own database does not exist, the first
    // alternate is taken (TLS on, so no mode and two blanks before it).
    EXPECT_EQ(pg->GetConnectionString(),
              "host=127.0.0.1 user=quillet_user  password=<secret> port=" +
                  std::to_string(cluster.tlsPort) + "  dbname=postgres");

    auto info = pg->GetBasicInfo(target);
    ASSERT_TRUE(info);
    EXPECT_NE(info->Version.find("PostgreSQL 15"), std::string::npos);
    EXPECT_FALSE(info->Instance.empty());
    EXPECT_EQ(info->IPAddress, "127.0.0.1");
    const DBInfo* mine = nullptr;
    for (const DBInfo& d : info->CommonInfo.Databases) {
        if (d.Name == cluster.database) mine = &d;
    }
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->Owner, cluster.user);
    EXPECT_EQ(mine->Tablespace, cluster.tablespace);
    EXPECT_EQ(mine->Collate, "C.UTF-8");
    EXPECT_TRUE(mine->AllowConnections);
    EXPECT_FALSE(mine->IsTemplate);
    EXPECT_EQ(mine->ConnectionLimit, -1);
    // A normal user may not read the data directory's files.
    EXPECT_TRUE(mine->CreationDate.IsZero());
    bool sized = false;
    for (const DBSize& s : info->CommonInfo.DBSizes) {
        if (s.DatabaseID == mine->ID) sized = s.Size.value_or(0) > 0;
    }
    EXPECT_TRUE(sized);
    const DBTablespace* ts = nullptr;
    for (const DBTablespace& t : info->CommonInfo.Tablespaces) {
        if (t.Name == cluster.tablespace) ts = &t;
    }
    ASSERT_TRUE(ts);
    EXPECT_EQ(ts->Username, cluster.user);
    EXPECT_EQ(ts->Location, cluster.dir + "/ts-tls");
    EXPECT_GE(info->CommonInfo.Tablespaces.size(), 3u);  // pg_default, pg_global, ours
    const auto& scores = *target.DiscoveryScores;
    EXPECT_EQ(scores.at("database.list"), "ok");
    EXPECT_EQ(scores.at("database.information"), "ok");
    EXPECT_EQ(scores.at("database.sizes"), "ok");
    EXPECT_EQ(scores.at("database.creation_date"), "failed");
    // The size of pg_global is the superuser's to read.
    EXPECT_EQ(scores.at("database.table_spaces"), "partial");
    EXPECT_EQ(scores.at("database.instance_version"), "ok");
    EXPECT_GT(target.TotalCmds, 10);
    EXPECT_GT(target.TotalCmdErrors, 0);

    settings::LevelDataDiscoveryDB spec;
    spec.DBType = 3;
    spec.AppCompID = 41;
    spec.DeviceID = 5;
    Resources res = pg->GetResources(target, "agent-host", spec, {});
    ASSERT_GE(res.size(), 1 + 3 + 3u);
    EXPECT_EQ(res[0].Resource->Identifier, "database_instance|" + info->Instance);
    EXPECT_EQ(res[0].Resource->DatabaseType, "PostgreSQL");
    EXPECT_EQ(res[0].AppCompRelations.at(0).AppCompID, 41);
    EXPECT_EQ(pg->Disconnect(), result::Error());
}

TEST_F(PostgresTest, SuperuserSeesConnectionsOfOthers) {
    auto other = GetODBCDriver(3, nullptr, Creds(cluster.user, cluster.password), config, nullptr,
                               Data(cluster.tlsPort, cluster.database));
    ASSERT_FALSE(other.Err) << other.Err.Text();
    types::DiscoveryTarget t2;
    ASSERT_TRUE(other.DB->BuildMap(t2, "select 1").ok());
    auto r = GetODBCDriver(3, nullptr, Creds(cluster.superuser, cluster.superpassword), config,
                           nullptr, Data(cluster.tlsPort));
    ASSERT_FALSE(r.Err) << r.Err.Text();
    auto info = r.DB->GetBasicInfo(target);
    // The creation date is read from the default tablespace's directory: a
    // database in another tablespace has none there.
    EXPECT_EQ(target.TotalCmdErrors, 1);
    for (const DBInfo& d : info->CommonInfo.Databases) {
        EXPECT_EQ(d.CreationDate.IsZero(), d.Name == cluster.database) << d.Name;
    }
    // A later success repairs the earlier failure.
    EXPECT_EQ(target.DiscoveryScores->at("database.creation_date"), "ok");
    EXPECT_EQ(target.DiscoveryScores->at("database.table_spaces"), "ok");
    bool seen = false;
    for (const DBConnection& c : info->CommonInfo.Connections) {
        if (c.DatabaseName == cluster.database && c.LoginName == cluster.user) {
            seen = true;
            EXPECT_EQ(c.Transport, "TCP");
            EXPECT_EQ(c.ClientAddress, "127.0.0.1");
            EXPECT_EQ(c.LocalPort, cluster.tlsPort);
            EXPECT_GT(c.ClientPort, 0);
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(target.DiscoveryScores->at("database.connections"), "ok");
}

// A server without TLS, and one whose TLS takes only TLS 1.0 (a version the
// client no longer offers), refuse the TLS connection in the words of the
// driver stack; the connector knows them and connects again without TLS.
TEST_F(PostgresTest, ServersRefusingTlsAreReachedWithoutIt) {
    struct Case {
        const char* name;
        int port;
        result::ErrorKind refusal;
    };
    const Case cases[] = {
        {"no TLS", cluster.plainPort, result::ErrorKind::TlsUnavailable},
        {"only TLS 1.0", cluster.tls10Port, result::ErrorKind::TlsUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tls = PostgresDB::OdbcString(
            "host=127.0.0.1 user=" + cluster.user + " password=" + PostgresValue(cluster.password) +
                " port=" + std::to_string(c.port) + " dbname=" + cluster.database,
            10);
        ASSERT_TRUE(tls.ok());
        auto open = OdbcClient().Open(tls.value(), 10, 10);
        ASSERT_TRUE(open.ok()) << open.error().Text();
        auto refused = open.value()->Query("select 1");
        ASSERT_FALSE(refused.ok()) << "the server took TLS";
        EXPECT_TRUE(refused.error().Is(c.refusal)) << refused.error().Text();
        EXPECT_EQ(open.value()->Close(), result::Error());

        auto r = GetODBCDriver(3, nullptr, Creds(cluster.user, cluster.password), config, nullptr,
                               Data(c.port, cluster.database));
        ASSERT_FALSE(r.Err) << r.Err.Text();
        EXPECT_EQ(r.DB->GetConnectionString(),
                  "host=127.0.0.1 user=quillet_user  password=<secret> port=" +
                      std::to_string(c.port) + " sslmode=disable dbname=quillet_db");
        EXPECT_EQ(r.DB->Disconnect(), result::Error());
    }
}

TEST_F(PostgresTest, WrongPasswordIsMaskedAndTriesAlternates) {
    const std::string wrong = "Wr0ng;secret";
    auto r = GetODBCDriver(3, nullptr, Creds(cluster.user, wrong), config, nullptr,
                           Data(cluster.tlsPort));
    ASSERT_TRUE(r.Err);
    const std::string& t = r.Err.Text();
    EXPECT_EQ(t.find(wrong), std::string::npos) << t;
    EXPECT_NE(t.find("Failed to perform the test query on database server by use connection "
                     "string: 'host=127.0.0.1 user=quillet_user  password=<secret>"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("password authentication failed"), std::string::npos) << t;
    EXPECT_NE(t.find("dbname=template1"), std::string::npos) << t;
}

TEST_F(PostgresTest, ClosedPortFails) {
    auto r =
        GetODBCDriver(3, nullptr, Creds(cluster.user, cluster.password), config, nullptr, Data(1));
    ASSERT_TRUE(r.Err);
    EXPECT_NE(r.Err.Text().find("Connection refused"), std::string::npos) << r.Err.Text();
    EXPECT_EQ(r.Err.Text().find(cluster.password), std::string::npos);
}

TEST_F(PostgresTest, DroppedConnectionMidQueryIsCounted) {
    auto r = GetODBCDriver(3, nullptr, Creds(cluster.superuser, cluster.superpassword), config,
                           nullptr, Data(cluster.tlsPort));
    ASSERT_FALSE(r.Err) << r.Err.Text();
    auto rows = r.DB->BuildMap(target, "select pg_terminate_backend(pg_backend_pid())");
    EXPECT_FALSE(rows.ok());
    EXPECT_EQ(target.TotalCmds, 1);
    EXPECT_EQ(target.TotalCmdErrors, 1);
    // The inventory still returns its record, every area failed.
    auto info = r.DB->GetBasicInfo(target);
    ASSERT_TRUE(info);
    EXPECT_EQ(target.DiscoveryScores->at("database.list"), "failed");
    EXPECT_EQ(r.DB->Disconnect(), result::Error());
}

// A relay in front of the server without TLS that stalls each connection at
// the first text holding the marker (test/e2e/pg_drop_proxy.py --stall).
class StallRelay {
  public:
    StallRelay(const std::string& name, const std::string& marker) {
        dir_ = testsupport::ScratchDir("stall-" + name);
        const std::string cmd = "python3 '" + testsupport::SourcePath("test/e2e/pg_drop_proxy.py") +
                                "' --stall " + std::to_string(cluster.plainPort) + " '" + marker +
                                "' '" + dir_ + "' >/dev/null 2>&1 & echo $! >'" + dir_ + "/pid'";
        if (std::system(cmd.c_str()) != 0) return;
        // A loaded machine may take many seconds to start Python: wait up to a minute.
        for (int i = 0; i < 1200 && port_ == 0; ++i) {
            port_ = std::atoi(testsupport::ReadFile(dir_ + "/port").c_str());
            if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~StallRelay() {
        const int pid = std::atoi(testsupport::ReadFile(dir_ + "/pid").c_str());
        if (pid > 0) kill(pid, SIGTERM);
    }
    int Port() const { return port_; }
    // How many events of a kind the relay saw (accepted, cancel, stalled).
    int Count(const std::string& what) const {
        std::istringstream in(testsupport::ReadFile(dir_ + "/events"));
        int n = 0;
        for (std::string when, kind; in >> when >> kind;) n += kind == what;
        return n;
    }

  private:
    std::string dir_;
    int port_ = 0;
};

using Clock = std::chrono::steady_clock;
constexpr int kLimit = 2;
// The limit, the grace after the cancel, and room for a slow machine.
constexpr auto kMostWait = std::chrono::seconds(kLimit + 5 + 5);

// Runs work on a thread of its own and waits for it at most kMostWait, so
// that a call that hangs fails the test instead of holding it.
template <typename T, typename Work>
std::optional<T> Bounded(Work work) {
    return platform::RunUntil<T>(work, Clock::now() + kMostWait);
}

std::string PlainOdbcString(int port) {
    auto s = PostgresDB::OdbcString("host=127.0.0.1 user=" + cluster.superuser +
                                        " password=" + PostgresValue(cluster.superpassword) +
                                        " port=" + std::to_string(port) +
                                        " sslmode=disable dbname=" + cluster.database,
                                    kLimit);
    return s.value();
}

// A server that stalls a statement, or the connect after the login: the call
// ends by its limit (the query limit, or the login limit that bounds the
// connect with the driver's own statements after the login), the connection
// is given up and later queries fail at once, and other sessions go on.
TEST_F(PostgresTest, CallsOfAStalledServerEndByTheirLimitAndGiveTheConnectionUp) {
    struct Case {
        const char* name;    // also the name of the relay's directory
        const char* marker;  // the text at which the relay stalls
        int queryLimit;
        const char* before;  // a query that runs first, or none
        const char* stalled;
        int cancels;  // the cancel requests the relay sees
    };
    const Case cases[] = {
        {"statement", "SELECT 1", kLimit, "select 2", "SELECT 1", 1},
        // The query limit is far: the login limit ends the connect.
        {"connect", "SET DateStyle", 60, nullptr, "select 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallRelay relay(c.name, c.marker);
        ASSERT_GT(relay.Port(), 0) << "set-up failed: the relay did not start";
        auto open = OdbcClient().Open(PlainOdbcString(relay.Port()), kLimit, c.queryLimit);
        ASSERT_TRUE(open.ok()) << open.error().Text();
        SessionPtr s = open.value();
        if (c.before) {
            auto before = s->Query(c.before);
            ASSERT_TRUE(before.ok()) << before.error().Text();
        }
        const Clock::time_point start = Clock::now();
        const std::string stalled = c.stalled;
        auto bounded =
            Bounded<result::Result<QueryResult>>([s, stalled] { return s->Query(stalled); });
        const auto took = Clock::now() - start;
        ASSERT_TRUE(bounded) << "the call did not end by its limit and the grace";
        auto& r = *bounded;
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(
            r.error().Text(),
            "timeout: the database server did not answer within 2 s; the connection is given up");
        EXPECT_GE(took, std::chrono::seconds(kLimit));
        EXPECT_LT(took, kMostWait);
        EXPECT_EQ(relay.Count("stalled"), 1);
        EXPECT_EQ(relay.Count("cancel"), c.cancels);
        // Later queries fail at once; the close does not wait for the driver.
        const Clock::time_point after = Clock::now();
        auto again = s->Query("select 3");
        ASSERT_FALSE(again.ok());
        EXPECT_NE(again.error().Text().find("given up"), std::string::npos);
        EXPECT_EQ(s->Close(), result::Error());
        EXPECT_LT(Clock::now() - after, std::chrono::seconds(1));
        // Other sessions are not held by the given-up one.
        auto other = OdbcClient().Open(PlainOdbcString(cluster.plainPort), kLimit, kLimit);
        ASSERT_TRUE(other.ok());
        auto rows = other.value()->Query("select 4 as n");
        ASSERT_TRUE(rows.ok()) << rows.error().Text();
        EXPECT_EQ(rows.value().Data.size(), 1u);
    }
}

TEST_F(PostgresTest, InventoryOfAServerThatStallsKeepsWhatWasRead) {
    StallRelay relay("size", "pg_database_size");
    ASSERT_GT(relay.Port(), 0) << "the relay did not start";
    settings::ConnectionStringData data = Data(relay.Port(), cluster.database);
    data.Timeout = kLimit;
    auto r = GetODBCDriver(3, nullptr, Creds(cluster.superuser, cluster.superpassword), config,
                           nullptr, data);
    ASSERT_FALSE(r.Err) << r.Err.Text();
    std::shared_ptr<SQLDB> db = r.DB;
    auto t = std::make_shared<types::DiscoveryTarget>();
    auto bounded = Bounded<std::shared_ptr<BasicInfo>>([db, t] { return db->GetBasicInfo(*t); });
    ASSERT_TRUE(bounded) << "the inventory did not end by the limit and the grace";
    auto info = *bounded;
    ASSERT_TRUE(info);
    EXPECT_EQ(relay.Count("stalled"), 1);
    // Read before the stall: the identity, the version, the first database.
    EXPECT_FALSE(info->Instance.empty());
    EXPECT_EQ(info->Instance.find_first_not_of("0123456789"), std::string::npos) << info->Instance;
    EXPECT_NE(info->Version.find("PostgreSQL 15"), std::string::npos);
    EXPECT_EQ(info->CommonInfo.Databases.size(), 1u);
    EXPECT_TRUE(info->CommonInfo.DBSizes.empty());
    const auto& scores = *t->DiscoveryScores;
    EXPECT_EQ(scores.at("database.sizes"), "failed");
    EXPECT_EQ(scores.at("database.information"), "partial");
    EXPECT_EQ(scores.at("database.table_spaces"), "failed");
    EXPECT_EQ(scores.at("database.connections"), "failed");
    EXPECT_EQ(r.DB->Disconnect(), result::Error());
}

}  // namespace
}  // namespace quillet::database
