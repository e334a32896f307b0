// The database connector interface and the part every connector shares: the
// server being reached, the options of the attempt, the session and the
// logger. Connectors are made by GetODBCDriver (driver.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/database/basic_info.h"
#include "pkg/agent-types/connectors/database/odbc.h"
#include "pkg/agent-types/connectors/database/value.h"
#include "pkg/agent-types/settings/leveldata.h"
#include "pkg/agent-types/types/resources.h"
#include "pkg/agent-types/types/target.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::types {
// Only declared here: Products holds it through shared_ptr, which does not need a complete type.
struct DataBaseData;
}

namespace quillet::database {

// Options shared by the connectors of one attempt.
struct DatabaseConfig {
    bool IgnoreLoginNames = false;
    bool CollectDBUsers = false;
    nvxlogger::Logger Logger;  // may be null
};

using Resources = std::vector<types::ResourceOutside>;
using Products = std::vector<std::shared_ptr<types::DataBaseData>>;

// Connectors are used through this interface. CommonDB fills in the calls that need no
// server-specific code, and Unsupported answers every call with an empty value or an "implement
// me" error.
class SQLDB {
  public:
    // Virtual so that destroying a connector through an SQLDB pointer runs the derived destructor,
    // which for CommonDB ends in closeConn.
    virtual ~SQLDB() = default;
    // Both implementations here answer false for every error. A connector that can tell a rejected
    // login from other failures overrides it.
    virtual bool AuthFailure(const result::Error& err) = 0;
    // Runs sql and returns each result row as a map from column name to Value, or the error.
    virtual result::Result<Rows> BuildMap(types::DiscoveryTarget& target,
                                          const std::string& sql) = 0;
    // Like BuildMap, but yields a single Row.
    virtual result::Result<Row> BuildMapSingle(types::DiscoveryTarget& target,
                                               const std::string& sql) = 0;
    // Left pure in CommonDB too, so each concrete connector must supply it.
    virtual result::Error Connect() = 0;
    virtual result::Error Disconnect() = 0;
    // May return null, as Unsupported does, so callers check before use.
    virtual std::shared_ptr<BasicInfo> GetBasicInfo(types::DiscoveryTarget& target) = 0;
    // The connection string with the password shown as the secret marker
    // (nvxlogger::kSecretMarker).
    virtual std::string GetConnectionString() = 0;
    virtual settings::ConnectionStringData GetConnectionStringData() = 0;
    virtual SessionPtr GetDBConn() = 0;
    // Both implementations here return an empty list and drop the products passed in.
    virtual Products GetProducts(types::DiscoveryTarget& target, const Products& products) = 0;
    // Takes resources by value and returns the list to keep. Unsupported returns an empty list
    // whatever was passed.
    virtual Resources GetResources(types::DiscoveryTarget& target, const std::string& deviceName,
                                   const settings::LevelDataDiscoveryDB& spec,
                                   Resources resources) = 0;
    virtual Resources GetSamplingResources(const settings::ResolvedDBConfig& cfg) = 0;
    virtual nvxlogger::Logger Logger() = 0;
    // Left pure in CommonDB. Unsupported does nothing.
    virtual void ResetContext() = 0;
    virtual void SetConnectionStringData(const settings::ConnectionStringData& data) = 0;
    virtual void SetCredentials(const std::string& username, const std::string& password) = 0;
    virtual result::Error TestConnection() = 0;
};

// The shared part of the connectors.
class CommonDB : public SQLDB {
  public:
    // The config is shared by every connector of one attempt, so all of them see the same object.
    explicit CommonDB(std::shared_ptr<DatabaseConfig> config) : config_(std::move(config)) {}
    ~CommonDB() override { (void)closeConn(); }  // nothing to report to at the end

    bool AuthFailure(const result::Error&) override { return false; }
    result::Result<Rows> BuildMap(types::DiscoveryTarget& target, const std::string& sql) override;
    result::Result<Row> BuildMapSingle(types::DiscoveryTarget& target,
                                       const std::string& sql) override;
    // Returns closeConn's error, which the destructor drops.
    result::Error Disconnect() override { return closeConn(); }
    // Returns a copy, so editing it changes nothing until it is passed back through
    // SetConnectionStringData.
    settings::ConnectionStringData GetConnectionStringData() override { return data_; }
    SessionPtr GetDBConn() override { return conn_; }
    Products GetProducts(types::DiscoveryTarget&, const Products&) override { return {}; }
    Resources GetSamplingResources(const settings::ResolvedDBConfig&) override { return {}; }
    nvxlogger::Logger Logger() override;
    void SetConnectionStringData(const settings::ConnectionStringData& data) override {
        data_ = data;
    }
    // Only stores the pair; nothing here reconnects.
    void SetCredentials(const std::string& username, const std::string& password) override {
        username_ = username;
        password_ = password;
    }
    // Raw pointer into the shared config. It is null when the connector was built without a
    // config, and valid while the connector holds it.
    const DatabaseConfig* Config() const { return config_.get(); }
    // A reference to the stored password, valid until the next SetCredentials or the end of the
    // connector.
    const std::string& Password() const { return password_; }

  protected:
    // Wraps a failure: format filled with the masked connection string and the
    // failure text with the password removed, of the failure's kind; a nil
    // error stays nil.
    result::Error handleSQLError(const result::Error& err, const char* format);
    // Opens a session for an ODBC string; the old one is closed first.
    result::Error openConn(const std::string& odbcString);
    result::Error closeConn();
    int loginTimeout() const;
    int queryTimeout() const;

    // Read and written through Get/SetConnectionStringData.
    settings::ConnectionStringData data_;
    std::shared_ptr<DatabaseConfig> config_;
    // The current session. openConn closes the old one before replacing it.
    SessionPtr conn_;
    nvxlogger::Logger internalNoLogger_;
    std::string username_;
    std::string password_;
};

// Formats for handleSQLError: the first %s takes the masked connection string, the second the
// failure text.
inline constexpr char kParseFormat[] = "Failed to parse connection string: '%s', error: '%s'";
inline constexpr char kConnectFormat[] =
    "Failed to connect to database server by use connection string: '%s', error: '%s'";
inline constexpr char kTestFormat[] =
    "Failed to perform the test query on database server by use connection string: '%s', "
    "error: '%s'";

// Every other accepted kind: each operation that can fail says "implement me".
class Unsupported : public SQLDB {
  public:
    // Every call except Logger is answered without touching config_.
    explicit Unsupported(std::shared_ptr<DatabaseConfig> config) : config_(std::move(config)) {}
    bool AuthFailure(const result::Error&) override { return false; }
    result::Result<Rows> BuildMap(types::DiscoveryTarget&, const std::string&) override {
        return result::Error("implement me");
    }
    result::Result<Row> BuildMapSingle(types::DiscoveryTarget&, const std::string&) override {
        return result::Error("implement me");
    }
    result::Error Connect() override { return result::Error("implement me"); }
    // Disconnect fails as well, so a caller that always disconnects gets an error even when
    // nothing was opened.
    result::Error Disconnect() override { return result::Error("implement me"); }
    // Null, like GetDBConn, so a caller must check both.
    std::shared_ptr<BasicInfo> GetBasicInfo(types::DiscoveryTarget&) override { return nullptr; }
    std::string GetConnectionString() override { return ""; }
    settings::ConnectionStringData GetConnectionStringData() override { return {}; }
    SessionPtr GetDBConn() override { return nullptr; }
    Products GetProducts(types::DiscoveryTarget&, const Products&) override { return {}; }
    Resources GetResources(types::DiscoveryTarget&, const std::string&,
                           const settings::LevelDataDiscoveryDB&, Resources) override {
        return {};
    }
    Resources GetSamplingResources(const settings::ResolvedDBConfig&) override { return {}; }
    nvxlogger::Logger Logger() override;
    void ResetContext() override {}
    // The setters do nothing, so GetConnectionStringData keeps returning an empty value.
    void SetConnectionStringData(const settings::ConnectionStringData&) override {}
    void SetCredentials(const std::string&, const std::string&) override {}
    result::Error TestConnection() override { return result::Error("implement me"); }

  private:
    std::shared_ptr<DatabaseConfig> config_;
    nvxlogger::Logger internalNoLogger_;
};

}  // namespace quillet::database
