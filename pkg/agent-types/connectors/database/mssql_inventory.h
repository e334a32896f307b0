// The SQL Server inventory of a connected connector.
#pragma once

#include <memory>
#include <string>

#include "pkg/agent-types/connectors/database/sqldb.h"

namespace quillet::database {

// Never fails: every area logs its failure and records its score.
std::shared_ptr<BasicInfo> GetBasicInfoMSSQL(types::DiscoveryTarget& target, SQLDB& db,
                                             const DatabaseConfig* config);
result::Result<std::string> getHostnameMSSQL(types::DiscoveryTarget& target, SQLDB& db,
                                             const nvxlogger::Logger& log);
result::Result<std::string> getInstanceName(types::DiscoveryTarget& target, SQLDB& db,
                                            const nvxlogger::Logger& log);
result::Result<std::string> getInstanceVersion(types::DiscoveryTarget& target, SQLDB& db,
                                               const nvxlogger::Logger& log);
std::shared_ptr<ExtraInfo> GetExtraInfoMSSQL(types::DiscoveryTarget& target, SQLDB& db,
                                             const nvxlogger::Logger& log);
// The time of the first run of digits read as milliseconds since 1970, UTC.
result::Result<types::Time> convertDate(const std::string& text);
result::Result<types::Time> msToTime(const std::string& text);

}  // namespace quillet::database
