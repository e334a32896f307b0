/*
 * Checks the connector-based SQL Server path against fake runners and fake ODBC clients.
 * Connection strings are compared across instance, port and flag cases. doMSSQLZWP runs against a
 * queued fake runner to check the variant order, that the passing flags stay on the returned
 * object, and how BuildMap counts into a target. Other tests drive GetODBCDriver with a client
 * that refuses logins or lacks a driver, so the link and the local connector are reached, and they
 * check that no error text ever shows the password. Globals set through SetClientForTest and
 * SetZWPLink are cleared within each test.
 */
#include "pkg/agent-types/connectors/database/mssql_zwp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/agent-types/connectors/fake_zwp_runner_test.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/connectors/zwp_connector.h"
#include "pkg/agent-types/settings/settings.h"

namespace quillet::database {
namespace {

using connectors::testing::FakeZWPRunner;

// Server data on host db1; an instance of DEFAULT or empty, and a port of 0, leave those parts out
// of the server value.
settings::ConnectionStringData Data(const char* instance, int port) {
    settings::ConnectionStringData d;
    d.Address = "db1";
    d.Instance = instance;
    d.Port = port;
    return d;
}

// One fake answer to the SQL query command: Data is the rows' JSON text, and a non-empty Error
// makes that run fail.
zwp::NetRunResult Rows(const char* data, const char* error = "") {
    zwp::NetRunResult r;
    r.Type = "mssql_query_exec";
    r.Data = data;
    r.Error = error;
    return r;
}

// A host whose SQL Server driver is installed but every direct query fails.
class RefusingClient : public Client {
  public:
    // Every direct query fails with a login error, so GetODBCDriver gets past the direct test to
    // the connector paths.
    class Refusing : public Session {
      public:
        result::Result<QueryResult> Query(const std::string&) override {
            return result::Error("Login failed for user 'sa'");
        }
        result::Error Close() override { return {}; }
    };
    result::Result<SessionPtr> Open(const std::string&, int, int) override {
        return SessionPtr(std::make_shared<Refusing>());
    }
    // Reports the driver as present, so the failure comes from the login rather than a missing
    // driver.
    bool HasDriver(const std::string&) override { return true; }
};

// A connector wired to a fake runner; answers queued with Answer are used one per run, in order.
struct Link {
    Link() {
        conn->cmdRunner = runner;
        conn->RemoteHostAddress = "db1";
    }
    std::shared_ptr<FakeZWPRunner> runner = std::make_shared<FakeZWPRunner>();
    std::shared_ptr<connectors::ZWPConnector> conn = std::make_shared<connectors::ZWPConnector>();
};

TEST(MSSQLZWPTest, ConnectionStringsByServerAndFlags) {
    struct Case {
        const char* instance;
        int port;
        bool winAuth;
        bool unencrypted;
        const char* user;
        const char* want;
    } cases[] = {
        {"DEFAULT", 1433, false, false, "sa",
         "Server=db1,1433;Database=;User Id=sa;Password=<secret>;encrypt=true;"},
        {"SQL2", 1433, false, false, "sa",
         "Server=db1\\SQL2,1433;Database=;User Id=sa;Password=<secret>;encrypt=true;"},
        {"", 0, true, true, "sa",
         "Server=db1;Database=;User Id=sa;Password=<secret>;Integrated Security=SSPI;"
         "encrypt=false;"},
        // A user name cannot add keywords of its own.
        {"", 0, false, false, "x;Integrated Security=SSPI",
         "Server=db1;Database=;User Id={x;Integrated Security=SSPI};Password=<secret>;"
         "encrypt=true;"},
    };
    // Every case uses the password pw, but the expected strings show only the marker; the last
    // case shows a user name holding ; being braced.
    for (const Case& c : cases) {
        // No connector is needed here, since only the string is built.
        MSSQLDBZWP db(std::make_shared<DatabaseConfig>(), nullptr);
        db.SetConnectionStringData(Data(c.instance, c.port));
        db.SetCredentials(c.user, "pw");
        db.SetZWPWinAuth(c.winAuth);
        db.SetZWPUnencrypted(c.unencrypted);
        EXPECT_EQ(db.GetConnectionString(), c.want);
    }
}

// The local WMI connector answers every SQL query with not implemented, so all four variants fail.
TEST(MSSQLZWPTest, LocalConnectorFailsAllFourVariants) {
    auto local = std::make_shared<connectors::WMIConnector>(nullptr, nullptr);
    auto r =
        doMSSQLZWP(1, "sa", "pw", "", std::make_shared<DatabaseConfig>(), Data("", 1433), local);
    ASSERT_FALSE(r.ok());
    const std::string text = r.error().Text();
    // Four joined failures give three line breaks.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_NE(text.find("Failed to perform the ZWP test query on database server by use "
                        "connection string: 'Server=db1,1433;Database=;User Id=sa;"
                        "Password=<secret>;encrypt=true;', error: 'not implemented'"),
              std::string::npos)
        << text;
    // The joined text carries the marker, never the password.
    EXPECT_EQ(text.find("pw"), std::string::npos);
    EXPECT_EQ(r.value(), nullptr);
}

TEST(MSSQLZWPTest, VariantsStopAtTheFirstThatPassesAndKeepItsFlags) {
    Link link;
    // The first two runs fail (SQL login encrypted, then Windows authentication encrypted); the
    // third, Windows authentication unencrypted, passes.
    link.runner->Answer({Rows("", "Login failed for user 'sa' with pw")});
    link.runner->Answer({Rows("", "still failing")});
    link.runner->Answer({Rows(R"([{"test":1}])")});
    auto r =
        doMSSQLZWP(1, "sa", "pw", "", std::make_shared<DatabaseConfig>(), Data("", 0), link.conn);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    ASSERT_EQ(link.runner->calls.size(), 3u);
    EXPECT_EQ(link.runner->calls[0].commands[0].Command, "SELECT 1 as \"test\"");
    // The runner receives the string with the real password.
    EXPECT_EQ(link.runner->calls[0].commands[0].ConnectionString,
              "Server=db1;Database=;User Id=sa;Password=pw;encrypt=true;");
    EXPECT_EQ(link.runner->calls[2].commands[0].ConnectionString,
              "Server=db1;Database=;User Id=sa;Password=pw;Integrated Security=SSPI;"
              "encrypt=false;");

    // Later queries keep the variant that passed and count into the target.
    types::DiscoveryTarget target;
    // Data holds two JSON texts, each a list of rows, which together give two rows.
    link.runner->Answer(
        {Rows(R"(["[{\"name\":\"master\",\"id\":1}]","[{\"name\":\"tempdb\"}]"])")});
    auto rows = r.value()->BuildMap(target, "select name from sys.databases");
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value().size(), 2u);
    EXPECT_EQ(ReadText(rows.value()[1], "name"), "tempdb");
    EXPECT_EQ(ReadInt(rows.value()[0], "id", -1), 1);
    EXPECT_NE(link.runner->calls.back().commands[0].ConnectionString.find("encrypt=false;"),
              std::string::npos);

    // Two rows make BuildMapSingle fail even though the query itself succeeded.
    link.runner->Answer({Rows(R"([{"a":"1"},{"a":"2"}])")});
    auto single = r.value()->BuildMapSingle(target, "q");
    EXPECT_EQ(single.error().Text(),
              "Unexpected number of query result rows. Expected 1 row, received 2.");
    // From here on, the runner fails its runs.
    link.runner->Fail("gone", false);
    EXPECT_FALSE(r.value()->BuildMap(target, "q").ok());
    // Three queries are counted: BuildMap, BuildMapSingle and the failed BuildMap. Only the last
    // counts an error, since a wrong row count is not a query error.
    EXPECT_EQ(target.TotalCmds, 3);
    EXPECT_EQ(target.TotalCmdErrors, 1);
}

TEST(MSSQLZWPTest, WithoutAConnectorNothingIsImplemented) {
    MSSQLDBZWP db(std::make_shared<DatabaseConfig>(), nullptr);
    EXPECT_EQ(db.TestConnection().Text(), "Not implemented");
    EXPECT_EQ(db.RetryTestConnection().Text(), "Not implemented");
    // Disconnect has nothing to close and gives an empty error.
    EXPECT_FALSE(db.Disconnect());
}

TEST(MSSQLZWPTest, ConnectorChoiceFallsBackToTheLink) {
    Link link;
    ZWPLink zl = NewZWPLink();
    std::shared_ptr<connectors::Connector> made;
    // Swaps the link's connector factory so that the test's fake runner answers; made records the
    // connector handed out.
    zl.MakeConnector = [&](const settings::ConnectionStringData&,
                           const settings::VServerCredential& cred,
                           const std::shared_ptr<DatabaseConfig>&, const ServiceLinkOptions&) {
        link.conn->RemoteHostUsername = cred.Username;
        made = link.conn;
        return made;
    };
    RefusingClient client;
    // Direct queries fail through RefusingClient, so GetODBCDriver turns to the link set next.
    SetClientForTest(&client);
    SetZWPLink(&zl);
    link.runner->Answer({Rows(R"([{"test":1}])")});
    settings::VServerCredential cred;
    cred.Username = "sa";
    cred.Password = "pw";
    ServiceLinkOptions options{"zwp-1"};
    settings::ConnectionStringData data = Data("", 1);
    data.Address = "127.0.0.1";
    auto r = GetODBCDriver(1, nullptr, {cred}, std::make_shared<DatabaseConfig>(), &options, data);
    // Both globals are cleared before any assertion, so a failing assertion cannot leave them set
    // for other tests.
    SetZWPLink(nullptr);
    SetClientForTest(nullptr);
    ASSERT_FALSE(r.Err) << r.Err.Text();
    ASSERT_NE(dynamic_cast<MSSQLDBZWP*>(r.DB.get()), nullptr);
    made.reset();
    // The SQL Server connector keeps the built connector alive.
    types::DiscoveryTarget target;
    link.runner->Answer({Rows(R"([{"a":"1"}])")});
    // The single-row answer passes BuildMapSingle through the connector the link built.
    EXPECT_TRUE(r.DB->BuildMapSingle(target, "q").ok());
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Starting each search one past the last hit also counts overlapping hits.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The host's own drivers: none for SQL Server, or one that refuses every login.
class HostWithoutDriver : public RefusingClient {
  public:
    // With no driver on the host, the direct test fails for that reason.
    bool HasDriver(const std::string&) override { return false; }
};

// The third level hands the connector choice the run's local connector: after
// the direct test fails, the four variants through it are tried (again with
// port 0 for the last entry of a group) and each answers "not implemented";
// then the unencrypted connection is tried.
TEST(MSSQLZWPTest, ThroughTheLocalConnectorEveryVariantIsTried) {
    settings::Settings s;
    connectors::WMIConnector local(&s, nullptr);
    settings::VServerCredential cred;
    cred.UserID = 9;
    cred.Username = "sa";
    cred.Password = "pw-secret";
    settings::ConnectionStringData data = Data("", 1433);
    // Last marks the final entry of a group, which is also tried with port 0, so the four
    // connector variants run twice.
    data.Last = true;
    struct Case {
        const char* name;
        std::unique_ptr<Client> client;
        const char* direct;  // what the direct test says
    };
    // Two hosts: one whose driver refuses every login and one with no SQL Server driver; each
    // case's direct text is counted below.
    Case cases[2] = {{"login refused", std::make_unique<RefusingClient>(), "Login failed"},
                     {"no SQL Server driver on this host", std::make_unique<HostWithoutDriver>(),
                      "no SQL Server ODBC driver is installed"}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetClientForTest(c.client.get());
        auto r =
            GetODBCDriver(1, &local, {cred}, std::make_shared<DatabaseConfig>(), nullptr, data);
        SetClientForTest(nullptr);
        ASSERT_TRUE(r.Err);
        const std::string text = r.Err.Text();
        // Even on failure, the result names the credential's user ID.
        EXPECT_EQ(r.UserID, 9);
        // Eight connector failures: four variants with port 1433 and four with port 0, as the next
        // two counts show.
        EXPECT_EQ(Count(text, "Failed to perform the ZWP test query"), 8u) << text;
        EXPECT_EQ(Count(text, "error: 'not implemented'"), 8u) << text;
        EXPECT_EQ(Count(text, "Server=db1,1433;"), 4u) << text;
        EXPECT_EQ(Count(text, "Server=db1;"), 4u) << text;
        // Encrypted, Windows authentication, then unencrypted twice.
        EXPECT_EQ(Count(text, "Failed to perform the test query"), 4u) << text;
        // Four direct failures, each carrying the host's own reason.
        EXPECT_EQ(Count(text, c.direct), 4u) << text;
        // The password appears nowhere in the joined text.
        EXPECT_EQ(text.find("pw-secret"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace quillet::database
