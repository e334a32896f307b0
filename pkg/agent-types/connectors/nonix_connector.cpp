#include "pkg/agent-types/connectors/nonix_connector.h"

namespace quillet::connectors {

DiscoveryScoreStatus nonixConnector::Execute(AppType kind, const std::any& command, bool flag,
                                             const ExecuteCallback& callback) {
    return callback("", "");
}

result::Result<SQLRows> nonixConnector::RunMSSQLQuery(const std::string& connectionString,
                                                      const std::string& query) {
    return result::Error("not implemented");
}

}  // namespace quillet::connectors
