// Steps of the database discoverers that tests reach directly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/types/apps.h"
#include "pkg/agent-types/types/service_ports.h"

namespace quillet::windows {

// SQL Server. The instance of a service: the part after the one "$" of its
// display name, else of its service name, else "DEFAULT".
std::string extractInstanceFromServiceMSSQL(const std::string& name);
std::string getInstanceNameFromService(const types::ServiceData& service);
// The release year of a major version ("15" -> "2019"); empty when unknown.
std::string MSSQLVersionYear(const std::string& major);
// The registry product of a product: same install path (any case), else the
// same version; none.
std::shared_ptr<types::DbProductsData> findRegistryProd(
    const std::vector<std::shared_ptr<types::DbProductsData>>& registry,
    const types::DbProductsData& product);
// Completes empty versions and editions of the products from the registry.
std::vector<std::shared_ptr<types::DbProductsData>> enhanceFromRegistry(
    std::vector<std::shared_ptr<types::DbProductsData>> products,
    const std::vector<std::shared_ptr<types::DbProductsData>>& registry);
// One group of endpoints per instance with a port: client protocol
// defaults, listeners of the instance's services, 1433 for "DEFAULT".
void processConnectionDataMSSQL(types::DataBaseData& record,
                                const std::vector<types::ServicePortsData>& ports,
                                const std::string& host);

// MySQL: the file after "--defaults-file=" of a command line.
std::string MySQLDefaultsFile(const std::string& path);
// MongoDB: the file after a "--config" token of a command line.
std::string MongoConfigFile(const std::string& path);
// Port and data path of a my.ini text, read as the MySQL server reads its
// option file (the [mysqld] and [server] groups; an option also with the
// loose- prefix; quotes and escapes undone, "#" comments cut); of a
// mongod.cfg text with its bind address, read as YAML (sections nested by
// their indentation, the keys net.port, net.bindIp and storage.dbPath at
// their full paths, a value on its key's line or the next deeper one; quoted
// and plain scalars, comments, flow mappings) or, when the file is no YAML
// mapping, in the older "name = value" form (port, bind_ip, dbpath). The last
// value of a key wins.
struct DbConfigFacts {
    std::string port;
    std::string dataPath;
    std::string bindIp;
};
DbConfigFacts ParseMyIni(const std::string& text);
DbConfigFacts ParseMongoConfig(const std::string& text);

}  // namespace quillet::windows
