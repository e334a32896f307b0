/*
 * Runs SQL Server inventory queries through a connector's RunMSSQLQuery instead of a local
 * session. Connection strings are built from the server data, the credentials and two flags.
 * Queries get the real password, while GetConnectionString puts the secret marker in its place.
 * doMSSQLZWP builds an MSSQLDBZWP, runs its test query, then walks the flag variants through
 * RetryTestConnection and hands back the first object that passes, with those flags still set.
 * RowsFromConnector turns connector rows into inventory rows, and NewZWPLink wraps connector
 * building and doMSSQLZWP as the link's two callbacks.
 */
#include "pkg/agent-types/connectors/database/mssql_zwp.h"

#include "pkg/agent-types/connectors/database/connstr.h"
#include "pkg/agent-types/connectors/zwp_connector.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/command_command.h"
#include "pkg/agent-types/types/error_collector.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/secret_marker.h"

namespace quillet::database {

namespace {

// The query TestConnection sends: one row with a single column named test.
constexpr char kTestQuery[] = "SELECT 1 as \"test\"";

// Maps one connector cell by the type it holds: text, double and bool stay as they are, a
// json::Value becomes its written JSON text, and any other type (an int included) becomes null.
Value ValueFromAny(const std::any& a) {
    if (const auto* s = std::any_cast<std::string>(&a)) return *s;
    if (const auto* d = std::any_cast<double>(&a)) return *d;
    if (const auto* b = std::any_cast<bool>(&a)) return *b;
    if (const auto* v = std::any_cast<json::Value>(&a)) {
        json::Writer w;
        v->WriteJson(w);
        return w.Take();
    }
    return std::monostate{};
}

}  // namespace

Rows RowsFromConnector(const connectors::SQLRows& rows) {
    Rows out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        Row row;
        for (const auto& [k, v] : r) row[k] = ValueFromAny(v);
        out.push_back(std::move(row));
    }
    return out;
}

std::string MSSQLDBZWP::getConnectionStringMSSQLZWP(const std::string& user,
                                                    const std::string& password) const {
    // The tail keywords follow the credentials; with both flags set it reads Integrated
    // Security=SSPI;encrypt=false;.
    std::string tail = winAuth_ ? "Integrated Security=SSPI;" : "";
    tail += unencrypted_ ? "encrypt=false;" : "encrypt=true;";
    std::string server = data_.Address;
    // An empty instance or the name DEFAULT is never appended. For example, Address db1, Instance
    // SQL2 and Port 1433 give db1\SQL2,1433, while port 0 leaves the port out.
    if (!data_.Instance.empty() && data_.Instance != "DEFAULT") {
        server = gofmt::Sprintf("%s\\%s", server, data_.Instance);
    }
    if (data_.Port != 0) server = gofmt::Sprintf("%s,%d", server, data_.Port);
    // Values that could end their keyword are braced, so a user name or
    // password never adds keywords of its own.
    return gofmt::Sprintf("Server=%s;Database=;User Id=%s;Password=%s;%s", SqlServerValue(server),
                          SqlServerValue(user), SqlServerValue(password), tail);
}

// The form for display: the logger's secret marker stands in for the password, so this string can
// appear in messages.
std::string MSSQLDBZWP::GetConnectionString() {
    return getConnectionStringMSSQLZWP(username_, std::string(nvxlogger::kSecretMarker));
}

// Only parses the string built with the real password; no session is opened here, and a parse
// failure goes through handleSQLError with kParseFormat.
result::Error MSSQLDBZWP::Connect() {
    auto parsed = ParseSemicolonString(getConnectionStringMSSQLZWP(username_, password_));
    return handleSQLError(parsed.error(), kParseFormat);
}

// The string is built afresh on each call, so flags set by SetZWPWinAuth or SetZWPUnencrypted take
// effect on the next test.
result::Error MSSQLDBZWP::TestConnection() {
    if (!Connector) return result::Error("Not implemented");
    auto rows =
        Connector->RunMSSQLQuery(getConnectionStringMSSQLZWP(username_, password_), kTestQuery);
    return handleSQLError(rows.error(), kZWPTestFormat);
}

result::Error MSSQLDBZWP::RetryTestConnection() {
    if (!Connector) return result::Error("Not implemented");
    // A string that does not parse ends the attempt before the connector is asked.
    if (result::Error err = Connect()) return err;
    return TestConnection();
}

result::Result<Rows> MSSQLDBZWP::BuildMap(types::DiscoveryTarget& target, const std::string& sql) {
    // Every call counts one command, whether it runs or not; a missing connector or a failed query
    // also counts one error.
    target.TotalCmds++;
    if (!Connector) {
        target.TotalCmdErrors++;
        return result::Error("Not implemented");
    }
    auto rows = Connector->RunMSSQLQuery(getConnectionStringMSSQLZWP(username_, password_), sql);
    if (!rows.ok()) target.TotalCmdErrors++;
    // The converted rows travel together with the query's error, so the caller gets both.
    return {RowsFromConnector(rows.value()), rows.error()};
}

result::Result<Row> MSSQLDBZWP::BuildMapSingle(types::DiscoveryTarget& target,
                                               const std::string& sql) {
    auto rows = BuildMap(target, sql);
    // Exactly one row is required; any other count, such as two rows, gives the error ending
    // 'received 2.'.
    if (rows.value().size() == 1) return {rows.value().front(), rows.error()};
    return result::Error(
        gofmt::Sprintf("Unexpected number of query result rows. Expected 1 row, received %d.",
                       rows.value().size()));
}

result::Result<std::shared_ptr<SQLDB>> doMSSQLZWP(
    int64_t userID, const std::string& username, const std::string& password,
    const std::string& key, std::shared_ptr<DatabaseConfig> config,
    const settings::ConnectionStringData& data, std::shared_ptr<connectors::Connector> connector) {
    auto db = std::make_shared<MSSQLDBZWP>(std::move(config), std::move(connector));
    db->SetConnectionStringData(data);
    db->SetCredentials(username, password);
    types::ErrorCollector errs;
    // The object as built: SQL login, encrypted.
    result::Error err = db->TestConnection();
    if (!err) return std::shared_ptr<SQLDB>(db);
    errs.Collect(err);
    // Flag pairs tried next, in this order: Windows authentication encrypted, Windows
    // authentication unencrypted, then SQL login unencrypted. The flags are set on the same
    // object, so the one returned keeps the pair that passed.
    const struct {
        bool winAuth;
        bool unencrypted;
    } retries[] = {{true, false}, {true, true}, {false, true}};
    for (const auto& r : retries) {
        db->SetZWPWinAuth(r.winAuth);
        db->SetZWPUnencrypted(r.unencrypted);
        err = db->RetryTestConnection();
        if (!err) return std::shared_ptr<SQLDB>(db);
        errs.Collect(err);
    }
    // All four failures, joined by the collector.
    return errs.Err;
}

namespace {

// The link's connector with a settings record of its own: empty but for the
// discovery service's identifier.
struct LinkConnector : connectors::ZWPConnector {
    // Settings points at the member own, so the pointer holds only while this object is not copied
    // or moved; NewZWPLink only creates it through make_shared.
    explicit LinkConnector(std::string zwpId) {
        own.VServerTask.RemoteCollectorZWP = std::move(zwpId);
        Settings = &own;
    }
    settings::Settings own;
};

}  // namespace

ZWPLink NewZWPLink() {
    ZWPLink link;
    link.MakeConnector =
        [](const settings::ConnectionStringData& data, const settings::VServerCredential& cred,
           const std::shared_ptr<DatabaseConfig>& config, const ServiceLinkOptions& options) {
            // The service identifier comes from the options, not from the credential.
            auto c = std::make_shared<LinkConnector>(options.RemoteCollectorZWP);
            // Without a configuration, the connector gets no logger.
            c->Logger = config ? config->Logger : nullptr;
            c->RemoteHostAddress = data.Address;
            c->RemoteHostPort = kZWPRemotePort;
            c->RemoteHostUsername = cred.Username;
            c->RemoteHostPassword = cred.Password;
            c->cmdRunner = std::make_shared<types::CommandCommand>();  // recording off
            return std::shared_ptr<connectors::Connector>(c);
        };
    link.Attempt = [](const settings::VServerCredential& cred,
                      const std::shared_ptr<DatabaseConfig>& config,
                      const settings::ConnectionStringData& data,
                      std::shared_ptr<connectors::Connector> connector) {
        // The credential's user name and password go straight to doMSSQLZWP, with an empty key.
        return doMSSQLZWP(cred.UserID, cred.Username, cred.Password, "", config, data,
                          std::move(connector));
    };
    return link;
}

}  // namespace quillet::database
