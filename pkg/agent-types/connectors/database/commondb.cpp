/*
 * Shared plumbing of the SQL connectors: row building hands this connector to the generic query
 * helpers, and errors are reworded with the connection string and a password-free message. The
 * single ODBC session conn_ is opened and closed through the current client, with timeouts taken
 * from the connection data.
 */
#include "pkg/agent-types/connectors/database/query.h"
#include "pkg/agent-types/connectors/database/sqldb.h"
#include "pkg/agent-types/utils/secrets.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::database {

namespace {
// Login and query defaults, used only when the connection data's Timeout is not positive.
constexpr int kDefaultLoginTimeout = 30;
constexpr int kDefaultQueryTimeout = 300;
}  // namespace

result::Result<Rows> CommonDB::BuildMap(types::DiscoveryTarget& target, const std::string& sql) {
    return genericBuildMap(target, *this, sql);
}

result::Result<Row> CommonDB::BuildMapSingle(types::DiscoveryTarget& target,
                                             const std::string& sql) {
    return genericBuildMapSingle(target, *this, sql);
}

// The configured logger; none otherwise. The silent logger of the logger
// package is not made here: it would silence the run's own output.
nvxlogger::Logger CommonDB::Logger() {
    if (config_ && config_->Logger) return config_->Logger;
    return internalNoLogger_;
}

nvxlogger::Logger Unsupported::Logger() {
    if (config_ && config_->Logger) return config_->Logger;
    return internalNoLogger_;
}

// A null error is passed back unchanged; otherwise the format gets the connection string and the
// error text with the password cleared, and the error kind is kept.
result::Error CommonDB::handleSQLError(const result::Error& err, const char* format) {
    if (!err) return err;
    return result::Error(gofmt::Sprintf(format, GetConnectionString(),
                                        utils::ClearNixPassword(err.Text(), {password_})),
                         err.Kind());
}

result::Error CommonDB::openConn(const std::string& odbcString) {
    (void)closeConn();  // the old session is replaced whatever its close says
    // The old session is already gone here, so on a failed open conn_ stays empty.
    auto s = CurrentClient().Open(odbcString, loginTimeout(), queryTimeout());
    if (!s.ok()) return s.error();
    conn_ = s.value();
    return result::Error();
}

result::Error CommonDB::closeConn() {
    // conn_ is reset even when Close fails, and that close error is what the caller gets.
    if (!conn_) return result::Error();
    result::Error err = conn_->Close();
    conn_.reset();
    return err;
}

int CommonDB::loginTimeout() const {
    // One Timeout serves both limits: Timeout 0 gives 30 and 300, Timeout 10 gives 10 for both.
    return data_.Timeout > 0 ? data_.Timeout : kDefaultLoginTimeout;
}

int CommonDB::queryTimeout() const {
    return data_.Timeout > 0 ? data_.Timeout : kDefaultQueryTimeout;
}

}  // namespace quillet::database
