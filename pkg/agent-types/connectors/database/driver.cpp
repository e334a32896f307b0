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
    std::shared_ptr<MSSQLDB> mssql;
    std::shared_ptr<PostgresDB> pg;
    switch (kind) {
        case 1:
            out.DB = mssql = std::make_shared<MSSQLDB>(config);
            break;
        case 3:
            out.DB = pg = std::make_shared<PostgresDB>(config);
            break;
        case 2:
        case 4:
            out.DB = std::make_shared<Unsupported>(config);
            break;
        default:
            out.Err = result::Error("Incorrect database type");
            return out;
    }
    out.DB->SetConnectionStringData(data);
    if (credentials.empty()) {
        out.Err = result::Error("no database credentials");
        return out;
    }
    types::ErrorCollector errs;
    std::shared_ptr<connectors::Connector> built;
    settings::ConnectionStringData linkData = data;
    for (const settings::VServerCredential& cred : credentials) {
        out.UserID = cred.UserID;
        out.DB->ResetContext();
        out.DB->SetCredentials(cred.Username, cred.Password);
        result::Error err = out.DB->Connect();
        if (err) {
            errs.Collect(err);
            continue;
        }
        err = out.DB->TestConnection();
        if (!err) {
            out.Err = result::Error();
            return out;
        }
        errs.Collect(err);
        if (mssql) {
            const ZWPLink* link = &CurrentLink();
            // The caller's connector outlives the run; a built one is shared
            // with the SQL Server connector that keeps it.
            std::shared_ptr<connectors::Connector> via(std::shared_ptr<void>(), connector);
            if (link && !via && options && link->MakeConnector) {
                if (!built) built = link->MakeConnector(data, cred, config, *options);
                via = built;
            }
            if (link && via && link->Attempt) {
                auto r = link->Attempt(cred, config, linkData, via);
                if (r.ok()) {
                    out.DB = r.value();
                    out.Err = result::Error();
                    return out;
                }
                errs.Collect(r.error());
                if (data.Last) {
                    linkData.Port = 0;
                    auto r0 = link->Attempt(cred, config, linkData, via);
                    if (r0.ok()) {
                        out.DB = r0.value();
                        out.Err = result::Error();
                        return out;
                    }
                    errs.Collect(r0.error());
                }
            }
            // No retry without encryption after the server's certificate
            // failed to verify: that would hand the login to whoever answered.
            if (err.Is(result::ErrorKind::CertificateUntrusted)) continue;
            (void)mssql->Disconnect();  // the failed session is dropped whatever the close says
            mssql->ResetContext();
            mssql->SetUnencryptedConnection(true);
            err = mssql->Connect();
            if (err) {
                errs.Collect(err);
                continue;
            }
            err = mssql->TestConnection();
            if (!err) {
                out.Err = result::Error();
                return out;
            }
            errs.Collect(err);
        } else if (pg) {
            err = pg->HandleConnectionErrors(connector, err);
            if (!err) {
                out.Err = result::Error();
                return out;
            }
            errs.Collect(err);
        }
    }
    out.Err = errs.Err;
    return out;
}

}  // namespace quillet::database
