// The connector layer of the operations that have no work on Windows hosts:
// application commands and SQL queries through the connector.
#pragma once

#include "pkg/agent-types/connectors/windows_connector.h"

namespace quillet::connectors {

class nonixConnector : public windowsConnector {
  public:
    // Runs nothing: the callback gets two empty texts at once.
    DiscoveryScoreStatus Execute(AppType kind, const std::any& command, bool flag,
                                 const ExecuteCallback& callback) override;
    // No rows and "not implemented".
    result::Result<SQLRows> RunMSSQLQuery(const std::string& connectionString,
                                          const std::string& query) override;
};

}  // namespace quillet::connectors
