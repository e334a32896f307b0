/*
 * Runs one SQL text through the connector's session and returns the rows as maps from column name
 * to value. For each query it updates the target's command counters and writes one command-log
 * line. genericBuildMap counts the command, then logs each per-row scan error and any fetch error,
 * and returns the rows together with any fetch error. When there is no session or the query fails,
 * it returns empty rows with that error. genericBuildMapSingle builds on it and accepts exactly
 * one clean row. CommandLine writes its line only when the connector has a logger.
 */
#include "pkg/agent-types/connectors/database/query.h"

#include "pkg/nvx-shared/helpers/helpers.h"
#include "pkg/nvx_lib/gzip.h"

namespace quillet::database {

namespace {

// In diagnostic mode the line carries the formatted rows, otherwise only their count, e.g.
// "rows[3]"; the SQL appears as helpers::GetAESData returns it.
void CommandLine(types::DiscoveryTarget& target, SQLDB& db, const std::string& sql,
                 const Rows& rows, const result::Error& err) {
    nvxlogger::Logger logger = db.Logger();
    if (!logger) return;
    const std::string out = logger->IsDiagnosticMode()
                                ? FormatRows(rows)
                                : gofmt::Sprintf("rows[%d]", static_cast<int64_t>(rows.size()));
    nvx_lib::WriteToLog(
        logger, "Command task: %s-%d, target: %s, command: %s, stdout: %s, err: %+v",
        target.TaskType, target.TaskID, target.Server, helpers::GetAESData(sql), out, err);
}

}  // namespace

result::Result<Rows> genericBuildMap(types::DiscoveryTarget& target, SQLDB& db,
                                     const std::string& sql) {
    // Counted before a session is sought, so a closed database or a failed query still counts as a
    // command.
    target.TotalCmds++;
    Rows rows;
    result::Error err;
    SessionPtr conn = db.GetDBConn();
    if (!conn) {
        err = result::Error("sql: database is closed");
    } else {
        auto q = conn->Query(sql);
        if (!q.ok()) {
            err = q.error();
        } else {
            QueryResult& r = q.value();
            // Each row that failed to scan adds one error and one log line, but the remaining rows
            // are still returned; the row index is not used.
            for (const auto& [index, rowErr] : r.RowErrors) {
                (void)index;
                target.TotalCmdErrors++;
                LogError(db.Logger(), "Scan failed:%s", rowErr.Text());
            }
            if (r.FetchError) {
                target.TotalCmdErrors++;
                LogError(db.Logger(), "Scan failed:%s", r.FetchError.Text());
            }
            rows = std::move(r.Data);
            CommandLine(target, db, sql, rows, err);
            // A fetch error after some rows yields those rows with the error beside them, so
            // callers can see a partial result.
            if (r.FetchError) return result::Result<Rows>(std::move(rows), r.FetchError);
            return rows;
        }
    }
    // Reached only when there is no session or the query itself failed: one error is counted and
    // the result is always empty rows.
    target.TotalCmdErrors++;
    LogError(db.Logger(), "Scan failed:%s", err.Text());
    CommandLine(target, db, sql, rows, err);
    return result::Result<Rows>(Rows{}, err);
}

result::Result<Row> genericBuildMapSingle(types::DiscoveryTarget& target, SQLDB& db,
                                          const std::string& sql) {
    auto rows = genericBuildMap(target, db, sql);
    // Any error is returned whatever the row count. One clean row is the result. Otherwise the
    // message gives the count, e.g. three clean rows end in "received 3" and none in "received 0".
    if (!rows.ok() && rows.value().empty()) return rows.error();
    if (rows.value().size() == 1 && rows.ok()) return rows.value()[0];
    if (!rows.ok()) return rows.error();
    return result::Error(
        gofmt::Sprintf("unexpected number of query result rows. Expected 1 row, received %d",
                       static_cast<int64_t>(rows.value().size())));
}

}  // namespace quillet::database
