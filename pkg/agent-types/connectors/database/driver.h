// The connector choice and the credential loop: the connector for a database
// kind, tried with the task's credentials until one passes its test query.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/database/sqldb.h"

namespace quillet::connectors {
class Connector;
}

namespace quillet::database {

// Options of the local discovery service; only its remote-collector text is read.
struct ServiceLinkOptions {
    std::string RemoteCollectorZWP;
};

// SQL Server through a connector of the discovery-service link, tried after
// a SQL Server credential fails its direct test: through the caller's
// connector when one is given, else through a discovery-service connector
// built when service-link options are given.
struct ZWPLink {
    // Builds the link's connector for a credential (the first test failure).
    std::function<std::shared_ptr<connectors::Connector>(
        const settings::ConnectionStringData& data, const settings::VServerCredential& cred,
        const std::shared_ptr<DatabaseConfig>& config, const ServiceLinkOptions& options)>
        MakeConnector;
    // One attempt through the connector: the connected SQL Server connector,
    // which keeps the connector for its later queries.
    std::function<result::Result<std::shared_ptr<SQLDB>>(
        const settings::VServerCredential& cred, const std::shared_ptr<DatabaseConfig>& config,
        const settings::ConnectionStringData& data,
        std::shared_ptr<connectors::Connector> connector)>
        Attempt;
};
// Puts another link in place of the built-in one (null restores it).
void SetZWPLink(const ZWPLink* link);

struct DriverResult {
    std::shared_ptr<SQLDB> DB;
    int64_t UserID = -1;
    result::Error Err;
};

DriverResult GetODBCDriver(int kind, connectors::Connector* connector,
                           const std::vector<settings::VServerCredential>& credentials,
                           std::shared_ptr<DatabaseConfig> config,
                           const ServiceLinkOptions* options,
                           const settings::ConnectionStringData& data);

// The text of a database kind in resource records; empty for none.
std::string DatabaseTypeText(int kind);

}  // namespace quillet::database
