// The PostgreSQL connector: psqlODBC through the client layer, TLS first,
// without TLS when the server has none, then the alternate databases.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/database/sqldb.h"

namespace quillet::connectors {
class Connector;
}

namespace quillet::database {

inline constexpr char kPostgresDriver[] = "PostgreSQL Unicode";

class PostgresDB : public CommonDB {
  public:
    explicit PostgresDB(std::shared_ptr<DatabaseConfig> config) : CommonDB(std::move(config)) {}

    result::Error Connect() override;
    std::shared_ptr<BasicInfo> GetBasicInfo(types::DiscoveryTarget& target) override;
    std::string GetConnectionString() override;
    Resources GetResources(types::DiscoveryTarget& target, const std::string& deviceName,
                           const settings::LevelDataDiscoveryDB& spec,
                           Resources resources) override;
    void ResetContext() override {
        ssl_ = true;
        database_.clear();
    }
    result::Error TestConnection() override;

    void SetSSL(bool on) { ssl_ = on; }
    void SetDatabase(const std::string& db) { database_ = db; }
    bool SSL() const { return ssl_; }

    // After a failed test: each alternate database, with TLS and, when the
    // server refuses it, without.
    result::Error HandleConnectionErrors(connectors::Connector* connector,
                                         const result::Error& err);
    // "postgres", "template1", then the databases of the server's processes.
    std::vector<std::string> GetAlternatePostgresDbs(connectors::Connector* connector);

    // The connection string with the given password.
    std::string getConnectionStringPostgres(const std::string& user,
                                            const std::string& password) const;
    // The ODBC keywords of a connection string of this connector.
    static result::Result<std::string> OdbcString(const std::string& connString, int timeout);

  private:
    result::Error retryOnSSLError(const result::Error& err);
    result::Error attemptConnection();

    bool ssl_ = true;
    std::string database_;
};

}  // namespace quillet::database
