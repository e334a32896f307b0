#include "pkg/agent-types/connectors/database/driver.h"

#include "pkg/agent-types/connectors/connector.h"
#include "pkg/agent-types/connectors/database/mssql.h"
#include "pkg/agent-types/connectors/database/mssql_zwp.h"
#include "pkg/agent-types/connectors/database/postgres.h"
#include "pkg/agent-types/types/error_collector.h"

namespace quillet::database {

namespace {
const ZWPLink* zwpLink = nullptr;

const ZWPLink& CurrentLink() {
    static const ZWPLink builtIn = NewZWPLink();
    return zwpLink ? *zwpLink : builtIn;
}

// The connector of an accepted database kind; null for any other.
std::shared_ptr<SQLDB> ConnectorFor(int kind, const std::shared_ptr<DatabaseConfig>& config) {
    switch (kind) {
        case 1:
            return std::make_shared<MSSQLDB>(config);
        case 3:
            return std::make_shared<PostgresDB>(config);
        case 2:
        case 4:
            return std::make_shared<Unsupported>(config);
        default:
            return nullptr;
    }
}

// What the credential loop keeps from one credential to the next.
struct Loop {
    connectors::Connector* connector;   // the caller's; may be null
    const ServiceLinkOptions* options;  // may be null
    std::shared_ptr<DatabaseConfig> config;
    const settings::ConnectionStringData& data;
    // The failures so far, in order.
    types::ErrorCollector errs;
    // The link's connector, built at the first test failure.
    std::shared_ptr<connectors::Connector> built;
    // The link's connection data; port 0 once the last entry's retry used it.
    settings::ConnectionStringData linkData;
};

// How a connect and its test query ended.
enum class Tried { Connected, ConnectFailed, TestFailed };

// Connect, then the test query; a failure of either is collected, and the
// test's is kept in testFailure.
Tried ConnectAndTest(SQLDB& db, types::ErrorCollector& errs, result::Error& testFailure) {
    if (result::Error err = db.Connect()) {
        errs.Collect(err);
        return Tried::ConnectFailed;
    }
    testFailure = db.TestConnection();
    if (!testFailure) return Tried::Connected;
    errs.Collect(testFailure);
    return Tried::TestFailed;
}

// The link's connector: the caller's, else one built once from the
// service-link options (with the credential of the first test failure);
// null when there is neither.
std::shared_ptr<connectors::Connector> LinkConnector(const ZWPLink& link,
                                                     const settings::VServerCredential& cred,
                                                     Loop& loop) {
    // The caller's connector outlives the run; a built one is shared with
    // the SQL Server connector that keeps it.
    if (loop.connector) return {std::shared_ptr<void>(), loop.connector};
    if (!loop.options || !link.MakeConnector) return nullptr;
    if (!loop.built) loop.built = link.MakeConnector(loop.data, cred, loop.config, *loop.options);
    return loop.built;
}

// SQL Server through the link's connector, and once more on port 0 for the
// last entry of a group: the connector that passed, else null with the
// failures collected.
std::shared_ptr<SQLDB> ThroughLink(const settings::VServerCredential& cred, Loop& loop) {
    const ZWPLink& link = CurrentLink();
    std::shared_ptr<connectors::Connector> via = LinkConnector(link, cred, loop);
    if (!via || !link.Attempt) return nullptr;
    auto r = link.Attempt(cred, loop.config, loop.linkData, via);
    if (r.ok()) return r.value();
    loop.errs.Collect(r.error());
    if (!loop.data.Last) return nullptr;
    loop.linkData.Port = 0;
    auto r0 = link.Attempt(cred, loop.config, loop.linkData, via);
    if (r0.ok()) return r0.value();
    loop.errs.Collect(r0.error());
    return nullptr;
}

// After a SQL Server test failure: the link, then the unencrypted
// connection. The connector that passed, else null.
std::shared_ptr<SQLDB> SqlServerFallBacks(const std::shared_ptr<MSSQLDB>& db,
                                          const settings::VServerCredential& cred,
                                          const result::Error& testFailure, Loop& loop) {
    if (std::shared_ptr<SQLDB> linked = ThroughLink(cred, loop)) return linked;
    // No retry without encryption after the server's certificate failed to
    // verify: that would hand the login to whoever answered.
    if (testFailure.Is(result::ErrorKind::CertificateUntrusted)) return nullptr;
    (void)db->Disconnect();  // the failed session is dropped whatever the close says
    db->ResetContext();
    db->SetUnencryptedConnection(true);
    result::Error unencryptedFailure;
    if (ConnectAndTest(*db, loop.errs, unencryptedFailure) == Tried::Connected) return db;
    return nullptr;
}

// One credential: as configured, then the fall-backs of the connector's
// kind. The connector that passed, else null.
std::shared_ptr<SQLDB> TryCredential(const std::shared_ptr<SQLDB>& db,
                                     const settings::VServerCredential& cred, Loop& loop) {
    db->ResetContext();
    db->SetCredentials(cred.Username, cred.Password);
    result::Error testFailure;
    switch (ConnectAndTest(*db, loop.errs, testFailure)) {
        case Tried::Connected:
            return db;
        case Tried::ConnectFailed:
            return nullptr;
        case Tried::TestFailed:
            break;
    }
    if (auto mssql = std::dynamic_pointer_cast<MSSQLDB>(db)) {
        return SqlServerFallBacks(mssql, cred, testFailure, loop);
    }
    if (auto pg = std::dynamic_pointer_cast<PostgresDB>(db)) {
        result::Error err = pg->HandleConnectionErrors(loop.connector, testFailure);
        if (!err) return db;
        loop.errs.Collect(err);
    }
    return nullptr;
}

}  // namespace

void SetZWPLink(const ZWPLink* link) {
    zwpLink = link;
}

std::string DatabaseTypeText(int kind) {
    switch (kind) {
        case 1:
            return "Microsoft SQL";
        case 2:
            return "Oracle Database";
        case 3:
            return "PostgreSQL";
        default:
            return "";
    }
}

DriverResult GetODBCDriver(int kind, connectors::Connector* connector,
                           const std::vector<settings::VServerCredential>& credentials,
                           std::shared_ptr<DatabaseConfig> config,
                           const ServiceLinkOptions* options,
                           const settings::ConnectionStringData& data) {
    DriverResult out;
    out.DB = ConnectorFor(kind, config);
    if (!out.DB) {
        out.Err = result::Error("Incorrect database type");
        return out;
    }
    out.DB->SetConnectionStringData(data);
    if (credentials.empty()) {
        out.Err = result::Error("no database credentials");
        return out;
    }
    Loop loop{connector, options, config, data, {}, nullptr, data};
    for (const settings::VServerCredential& cred : credentials) {
        out.UserID = cred.UserID;
        if (std::shared_ptr<SQLDB> passed = TryCredential(out.DB, cred, loop)) {
            out.DB = passed;
            out.Err = result::Error();
            return out;
        }
    }
    out.Err = loop.errs.Err;
    return out;
}

}  // namespace quillet::database
