// The query core: one SQL text on a connected connector, the rows as maps
// from column name to value, the target's command counters and one
// command-log line per query.
#pragma once

#include <string>

#include "pkg/agent-types/connectors/database/sqldb.h"

namespace quillet::database {

result::Result<Rows> genericBuildMap(types::DiscoveryTarget& target, SQLDB& db,
                                     const std::string& sql);
// Exactly one row, else the one-row error.
result::Result<Row> genericBuildMapSingle(types::DiscoveryTarget& target, SQLDB& db,
                                          const std::string& sql);

// Logs at ERROR through a logger that may be null.
template <class... A>
void LogError(const nvxlogger::Logger& logger, nvxlogger::Fmt f, const A&... a) {
    if (logger) logger->Errorf(f, a...);
}
template <class... A>
void LogWarning(const nvxlogger::Logger& logger, nvxlogger::Fmt f, const A&... a) {
    if (logger) logger->Warningf(f, a...);
}

}  // namespace quillet::database
