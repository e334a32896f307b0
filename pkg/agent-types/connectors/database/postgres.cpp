/*
 * Connects PostgresDB through the ODBC client. A blank-separated keyword string is built from the
 * stored address, port, user and database, rewritten as an ODBC string for the PostgreSQL driver,
 * and opened as a session. A TLS refusal leads to one retry without encryption. When connecting
 * fails, HandleConnectionErrors tries other database names: postgres, template1 and any found in
 * the host's process list. ssl_ and database_ are state that these steps both read and change, so
 * after a call they hold the last attempt's values.
 */
#include "pkg/agent-types/connectors/database/postgres.h"

#include <algorithm>
#include <set>

#include "pkg/agent-types/connectors/connector.h"
#include "pkg/agent-types/connectors/database/connstr.h"
#include "pkg/agent-types/connectors/database/query.h"
#include "pkg/agent-types/types/error_collector.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/nvxlogger/secret_marker.h"

namespace quillet::database {

namespace {

// An application command as Execute takes it.
struct AppCommand {
    std::string Application;
    std::string Parameters;
    std::string Parameters2;
    bool Sudo = false;
};

}  // namespace

// With ssl_ on, no sslmode is written, so OdbcString falls back to "require". data_.Database takes
// precedence over database_, which the alternate-database loop sets. With ssl_ off, the tail
// begins with sslmode=disable and the dbname follows after a blank.
std::string PostgresDB::getConnectionStringPostgres(const std::string& user,
                                                    const std::string& password) const {
    std::string tail;
    if (!ssl_) tail = "sslmode=disable";
    if (!data_.Database.empty()) {
        tail += gofmt::Sprintf(" dbname=%s", PostgresValue(data_.Database));
    } else if (!database_.empty()) {
        tail += gofmt::Sprintf(" dbname=%s", PostgresValue(database_));
    }
    return gofmt::Sprintf("host=%s user=%s  password=%s port=%d %s", PostgresValue(data_.Address),
                          PostgresValue(user), PostgresValue(password), data_.Port, tail);
}

std::string PostgresDB::GetConnectionString() {
    // The string meant for display carries the secret marker where the password would be.
    return getConnectionStringPostgres(username_, std::string(nvxlogger::kSecretMarker));
}

result::Result<std::string> PostgresDB::OdbcString(const std::string& connString, int timeout) {
    auto p = ParseBlankString(connString);
    if (!p.ok()) return p.error();
    ConnParams& kv = p.value();
    std::string sslmode = kv.count("sslmode") ? kv["sslmode"] : "require";
    std::string out = std::string("Driver={") + kPostgresDriver + "};";
    auto add = [&](const char* key, const std::string& value) { AddOdbcKey(out, key, value); };
    add("Server", kv["host"]);
    // A missing port or a port of "0" leaves the driver's default port.
    if (!kv["port"].empty() && kv["port"] != "0") add("Port", kv["port"]);
    // Without a database the server's default is the user's own name.
    add("Database", kv.count("dbname") ? kv["dbname"] : kv["user"]);
    add("Uid", kv["user"]);
    add("Pwd", kv["password"]);
    add("SSLmode", sslmode);
    // Booleans as booleans, times in UTC, the connect time-out of libpq too.
    add("BoolsAsChar", "0");
    add("ConnSettings", "SET TimeZone TO 'UTC'");
    // Only a positive login time-out is passed on, as libpq's connect_timeout inside the pqopt
    // key.
    if (timeout > 0) add("pqopt", "connect_timeout=" + std::to_string(timeout));
    return out;
}

result::Error PostgresDB::Connect() {
    const std::string cs = getConnectionStringPostgres(username_, password_);
    auto odbc = OdbcString(cs, loginTimeout());
    if (!odbc.ok()) return handleSQLError(odbc.error(), kConnectFormat);
    if (!CurrentClient().HasDriver(kPostgresDriver)) {
        (void)closeConn();  // the old session is dropped; the missing driver is the failure
        return handleSQLError(result::Error(std::string("the ODBC driver \"") + kPostgresDriver +
                                            "\" is not installed"),
                              kConnectFormat);
    }
    if (!ssl_) {
        LogWarning(Logger(), "connecting to %s:%d without encryption", data_.Address, data_.Port);
    }
    return handleSQLError(openConn(odbc.value()), kConnectFormat);
}

result::Error PostgresDB::TestConnection() {
    result::Error first;
    if (conn_) {
        auto r = conn_->Query("SELECT 1");
        if (r.ok()) return result::Error();
        first = r.error();
    } else {
        first = result::Error("sql: database is closed");
    }
    types::ErrorCollector errs;
    errs.Collect(handleSQLError(first, kTestFormat));
    // A TLS refusal while ssl_ is still on leads to one full reconnect without TLS. Any other
    // failure comes back as it is, and a nil result means that reconnect worked.
    result::Error retry = retryOnSSLError(first);
    if (!retry) return result::Error();
    errs.Collect(handleSQLError(retry, kTestFormat));
    // Of the first failure's kind (the collector keeps it): it decided the
    // retry without TLS.
    return errs.Err;
}

result::Error PostgresDB::retryOnSSLError(const result::Error& err) {
    if (!err.Is(result::ErrorKind::TlsUnavailable)) return err;
    // At most one retry without TLS per attempt.
    if (!ssl_) return err;
    ssl_ = false;
    // attemptConnection runs Connect and then TestConnection, so the test can come back here once.
    // ssl_ is false by then, which stops a second retry.
    return attemptConnection();
}

result::Error PostgresDB::attemptConnection() {
    result::Error err = Connect();
    if (err) {
        (void)closeConn();  // the failed attempt's session is dropped; its failure is reported
        return handleSQLError(err, kConnectFormat);
    }
    err = TestConnection();
    if (err) {
        (void)closeConn();  // the failed attempt's session is dropped; its failure is reported
        return handleSQLError(err, kTestFormat);
    }
    return result::Error();
}

result::Error PostgresDB::HandleConnectionErrors(connectors::Connector* connector,
                                                 const result::Error&) {
    types::ErrorCollector errs;
    for (const std::string& name : GetAlternatePostgresDbs(connector)) {
        // Each candidate starts over with TLS on, so falling back to no TLS for one name does not
        // carry over to the next.
        ssl_ = true;
        database_ = name;
        result::Error err = attemptConnection();
        // The first candidate that connects, with or without TLS, ends the search.
        if (!err) return err;
        result::Error wrapped = handleSQLError(err, kConnectFormat);
        errs.Collect(wrapped);
        result::Error retry = retryOnSSLError(wrapped);
        if (!retry) return retry;
        errs.Collect(handleSQLError(retry, kConnectFormat));
    }
    // If no failure was collected, a generic one is returned instead of nil.
    if (!errs.Err) errs.Collect(result::Error("Cannot fix database connection error"));
    return errs.Err;
}

std::vector<std::string> PostgresDB::GetAlternatePostgresDbs(connectors::Connector* connector) {
    std::vector<std::string> out = {"postgres", "template1"};
    if (!connector) return out;
    // Runs ps and appends, in the order found, each distinct database name the regex takes from a
    // postgres process line. Only the found names are deduplicated, so postgres or template1 may
    // appear twice in the list.
    AppCommand cmd{"ps", "-ef | grep postgres:", "", false};
    connector->Execute(
        0, std::any(cmd), true, [&](const std::string& stdoutText, const std::string&) {
            // An empty output scores the discovery as partial and adds no names.
            if (stdoutText.empty()) return types::DiscoveryScoreStatus("partial");
            std::set<std::string> seen;
            for (const std::string& line : utils::Split(stdoutText, "\n")) {
                std::string db = utils::QuickMatch(
                    R"(postgres:\s+\w+\s(?P<database>\w+)\s\S+\s\S.*$)", line, "database");
                if (!db.empty() && seen.insert(db).second) out.push_back(db);
            }
            return types::DiscoveryScoreStatus("ok");
        });
    return out;
}

}  // namespace quillet::database
