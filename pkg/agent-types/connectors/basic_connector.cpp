/*
 * Copies the connector's three command counters into a discovery target: commands run, commands
 * whose source was absent, and commands that failed.
 */
#include "pkg/agent-types/connectors/basic_connector.h"

#include "pkg/agent-types/types/target.h"

namespace quillet::connectors {

void basicConnector::FillCommandCounts(types::DiscoveryTarget& target) {
    target.TotalCmds = totalCmds;
    target.TotalCmdNotFound = totalCmdNotFound;
    target.TotalCmdErrors = totalCmdErrors;
}

}  // namespace quillet::connectors
