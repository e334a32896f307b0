// Steps of the Oracle discoverer.
#pragma once

#include <string>

#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/types/apps.h"

namespace quillet::windows {

// The compatible value of an init.ora text (double quotes and backslashes
// trimmed, the last line wins); found says whether a line named it.
std::string OracleInitVersion(const std::string& text, bool& found);
// Rows of the sqlplus HTML product table; true when the text has a line.
bool OracleParseProducts(const std::string& html, types::DataBaseData& record,
                         const std::string& installPath);
// One group per instance and per service SID, one endpoint per tcp port.
void processConnectionDataOracle(types::DataBaseData& record, const std::string& host);
// The product table through sqlplus, with its query script in a private
// directory that is removed afterwards.
types::DiscoveryScoreStatus OracleProducts(AppDiscovery& d, std::string& output);
// The RAC cluster: name, nodes, local node, SCAN listener and endpoints;
// attached when nodes were found.
bool discoverRACCluster(AppDiscovery& d, types::DataBaseData& record);
// The SCAN listener ports of `srvctl config scan_listener` (1521 when none).
std::vector<int64_t> OracleScanPorts(const std::string& text);

}  // namespace quillet::windows
