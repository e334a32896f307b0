// The SQL Server connector: the host's SQL Server ODBC driver through the
// client layer, encrypted with a SQL login first, then Windows
// authentication, then (from the connector choice) unencrypted.
#pragma once

#include <memory>
#include <string>

#include "pkg/agent-types/connectors/database/sqldb.h"

namespace quillet::database {

// The drivers tried, newest first.
inline constexpr const char* kSqlServerDrivers[] = {"ODBC Driver 18 for SQL Server",
                                                    "ODBC Driver 17 for SQL Server", "SQL Server"};

class MSSQLDB : public CommonDB {
  public:
    explicit MSSQLDB(std::shared_ptr<DatabaseConfig> config) : CommonDB(std::move(config)) {}

    result::Error Connect() override;
    std::shared_ptr<BasicInfo> GetBasicInfo(types::DiscoveryTarget& target) override;
    std::string GetConnectionString() override;
    Resources GetResources(types::DiscoveryTarget& target, const std::string& deviceName,
                           const settings::LevelDataDiscoveryDB& spec,
                           Resources resources) override;
    void ResetContext() override {
        winAuth_ = false;
        unencryptedConn_ = false;
    }
    result::Error TestConnection() override;

    void SetWinAuth(bool on) { winAuth_ = on; }
    void SetUnencryptedConnection(bool on) { unencryptedConn_ = on; }

    std::string getConnectionStringMSSQL(const std::string& user,
                                         const std::string& password) const;
    // The ODBC keywords of a connection string of this connector for a driver.
    static result::Result<std::string> OdbcString(const std::string& connString,
                                                  const std::string& instance,
                                                  const std::string& driver);

  private:
    bool winAuth_ = false;
    bool unencryptedConn_ = false;
};

}  // namespace quillet::database
