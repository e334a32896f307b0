// SQL Server through a connector: the queries of the SQL Server inventory run
// through a connector's RunMSSQLQuery (the discovery-service link) instead of
// a local ODBC session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pkg/agent-types/connectors/connector.h"
#include "pkg/agent-types/connectors/database/driver.h"
#include "pkg/agent-types/connectors/database/mssql.h"

namespace quillet::database {

class MSSQLDBZWP : public MSSQLDB {
  public:
    MSSQLDBZWP(std::shared_ptr<DatabaseConfig> config,
               std::shared_ptr<connectors::Connector> connector)
        : MSSQLDB(std::move(config)), Connector(std::move(connector)) {}

    std::shared_ptr<connectors::Connector> Connector;

    // The one-row test query through the connector ("Not implemented"
    // without one).
    result::Error TestConnection() override;
    // Connect, then TestConnection.
    result::Error RetryTestConnection();
    // Checks that the connection string reads; the session is the service's.
    result::Error Connect() override;
    result::Error Disconnect() override { return {}; }
    void ResetContext() override {}
    std::string GetConnectionString() override;
    result::Result<Rows> BuildMap(types::DiscoveryTarget& target, const std::string& sql) override;
    result::Result<Row> BuildMapSingle(types::DiscoveryTarget& target,
                                       const std::string& sql) override;

    void SetZWPWinAuth(bool on) { winAuth_ = on; }
    void SetZWPUnencrypted(bool on) { unencrypted_ = on; }

    std::string getConnectionStringMSSQLZWP(const std::string& user,
                                            const std::string& password) const;

  private:
    bool winAuth_ = false;
    bool unencrypted_ = false;
};

inline constexpr char kZWPTestFormat[] =
    "Failed to perform the ZWP test query on database server by use connection string: '%s', "
    "error: '%s'";

// Rows of a connector's query in the inventory's value kinds: texts, reals,
// booleans and nulls as they are, lists and objects as their JSON text.
Rows RowsFromConnector(const connectors::SQLRows& rows);

// Tries the credential through the connector: as built (SQL login,
// encrypted), then with Windows authentication, then Windows authentication
// unencrypted, then the SQL login unencrypted. The first that passes its test
// query is given; otherwise all four failures joined.
result::Result<std::shared_ptr<SQLDB>> doMSSQLZWP(int64_t userID, const std::string& username,
                                                  const std::string& password,
                                                  const std::string& key,
                                                  std::shared_ptr<DatabaseConfig> config,
                                                  const settings::ConnectionStringData& data,
                                                  std::shared_ptr<connectors::Connector> connector);

// The port that the link's connector names for the remote host.
inline constexpr int kZWPRemotePort = 135;

// The link of the connector choice: a discovery-service connector for the
// server of a credential (its settings empty but for the service's
// identifier from the options, its logger the configuration's), and
// doMSSQLZWP through whichever connector is present.
ZWPLink NewZWPLink();

}  // namespace quillet::database
