#include "pkg/agent-types/connectors/database/mssql.h"

#include "pkg/agent-types/connectors/database/connstr.h"
#include "pkg/agent-types/connectors/database/query.h"
#include "pkg/agent-types/connectors/database/resources.h"
#include "pkg/agent-types/types/error_collector.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/nvxlogger/secret_marker.h"

namespace quillet::database {

std::string MSSQLDB::getConnectionStringMSSQL(const std::string& user,
                                              const std::string& password) const {
    std::string tail;
    if (winAuth_) tail += "Integrated Security=SSPI;";
    tail += unencryptedConn_ ? "encrypt=DISABLE;" : "encrypt=true;";
    if (data_.Timeout > 0) tail += gofmt::Sprintf("Connection Timeout=%d;", data_.Timeout);
    if (!data_.Database.empty()) {
        tail += gofmt::Sprintf("Database=%s;", SqlServerValue(data_.Database));
    }
    return gofmt::Sprintf("server=%s;user id=%s;password=%s;port=%d;%s",
                          SqlServerValue(data_.Address), SqlServerValue(user),
                          SqlServerValue(password), data_.Port, tail);
}

std::string MSSQLDB::GetConnectionString() {
    return getConnectionStringMSSQL(username_, std::string(nvxlogger::kSecretMarker));
}

result::Result<std::string> MSSQLDB::OdbcString(const std::string& connString,
                                                const std::string& instance,
                                                const std::string& driver) {
    auto p = ParseSemicolonString(connString);
    if (!p.ok()) return p.error();
    ConnParams& kv = p.value();
    std::string server = kv["server"];
    if (!instance.empty() && instance != "DEFAULT") server += "\\" + instance;
    if (!kv["port"].empty() && kv["port"] != "0") server += "," + kv["port"];
    std::string out = "Driver={" + driver + "};";
    auto add = [&](const char* key, const std::string& value) { AddOdbcKey(out, key, value); };
    add("Server", server);
    if (utils::ToLower(kv["integrated security"]) == "sspi") {
        add("Trusted_Connection", "yes");
    } else {
        add("UID", kv["user id"]);
        add("PWD", kv["password"]);
    }
    // Encrypted connections verify the certificate against the host's roots
    // and the server name.
    if (utils::ToLower(kv["encrypt"]) == "disable") {
        add("Encrypt", "no");
    } else {
        add("Encrypt", "yes");
        add("TrustServerCertificate", "no");
    }
    if (kv.count("database")) add("Database", kv["database"]);
    return out;
}

namespace {

// A session that could not be set up on this host: every query gives the
// reason, as a server that cannot be reached would.
class UnavailableSession : public Session {
  public:
    explicit UnavailableSession(result::Error why) : why_(std::move(why)) {}
    result::Result<QueryResult> Query(const std::string&) override { return why_; }
    result::Error Close() override { return {}; }

  private:
    result::Error why_;
};

}  // namespace

// Only a connection string that does not parse fails here. Whatever keeps the
// host from opening the session (no SQL Server driver, no ODBC) surfaces in
// the test query, like a server that cannot be reached, so the connector
// choice goes on to its other ways of reaching the server.
result::Error MSSQLDB::Connect() {
    const std::string cs = getConnectionStringMSSQL(username_, password_);
    auto parsed = ParseSemicolonString(cs);
    if (!parsed.ok()) return handleSQLError(parsed.error(), kParseFormat);
    std::string driver;
    for (const char* d : kSqlServerDrivers) {
        if (CurrentClient().HasDriver(d)) {
            driver = d;
            break;
        }
    }
    auto unavailable = [&](result::Error why) {
        (void)closeConn();  // the old session is replaced; why no new one opens is reported
        conn_ = std::make_shared<UnavailableSession>(std::move(why));
        return result::Error();
    };
    if (driver.empty()) {
        return unavailable(
            result::Error("no SQL Server ODBC driver is installed (\"ODBC Driver 18 for SQL "
                          "Server\", \"ODBC Driver 17 for SQL Server\" or \"SQL Server\")"));
    }
    auto odbc = OdbcString(cs, data_.Instance, driver);
    if (!odbc.ok()) return handleSQLError(odbc.error(), kParseFormat);
    if (unencryptedConn_) {
        LogWarning(Logger(), "connecting to %s:%d without encryption", data_.Address, data_.Port);
    }
    if (result::Error err = openConn(odbc.value())) return unavailable(err);
    return result::Error();
}

result::Error MSSQLDB::TestConnection() {
    auto test = [&]() -> result::Error {
        if (!conn_) return result::Error("sql: database is closed");
        auto r = conn_->Query("SELECT 1");
        return r.ok() ? result::Error() : r.error();
    };
    result::Error first = test();
    if (!first) return first;
    types::ErrorCollector errs;
    errs.Collect(handleSQLError(first, kTestFormat));
    (void)closeConn();  // the refused session is dropped; the next test reports
    winAuth_ = true;
    (void)Connect();  // ignored: a failure here shows as the second test's failure
    result::Error second = test();
    if (!second) return second;
    errs.Collect(handleSQLError(second, kTestFormat));
    // A certificate that did not verify on either try bars the connector
    // choice's unencrypted one.
    const result::ErrorKind untrusted = result::ErrorKind::CertificateUntrusted;
    return first.Is(untrusted) || second.Is(untrusted) ? errs.Err.WithKind(untrusted) : errs.Err;
}

Resources MSSQLDB::GetResources(types::DiscoveryTarget& target, const std::string& deviceName,
                                const settings::LevelDataDiscoveryDB& spec, Resources resources) {
    Resources mine = genericGetResources(target, *this, deviceName, Config(), spec);
    for (auto& r : mine) resources.push_back(std::move(r));
    return resources;
}

}  // namespace quillet::database
