// Resource records of one reached instance, built from its inventory.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/database/sqldb.h"
#include "pkg/nvx-shared/json/value.h"

namespace quillet::database {

// Name lookups of the endpoint rules; tests put fixed answers in place.
struct Resolver {
    virtual ~Resolver() = default;
    virtual std::vector<std::string> LookupHost(const std::string& name) = 0;
    virtual std::vector<std::string> LookupAddr(const std::string& address) = 0;
};
Resolver& CurrentResolver();
void SetResolverForTest(Resolver* r);

Resources genericGetResources(types::DiscoveryTarget& target, SQLDB& db,
                              const std::string& deviceName, const DatabaseConfig* config,
                              const settings::LevelDataDiscoveryDB& spec);
Resources getResourcesLegacy(SQLDB& db, const std::string& deviceName, BasicInfo& info,
                             const DatabaseConfig* config,
                             const settings::LevelDataDiscoveryDB& spec);
std::vector<types::Endpoint> getEndpoints(const std::string& host, const std::string& address,
                                          const std::string& deviceName, int64_t port);
std::string getListenerIPAddress(const std::string& local, const std::string& address);
std::string getListenerFQDN(const std::string& local, const std::string& address,
                            const std::string& deviceName);
bool eq(const types::Connection& a, const types::Connection& b);
// The records as the payload's free maps.
std::vector<std::map<std::string, json::Value>> ConvertResourcesToPayload(const Resources& list);

}  // namespace quillet::database
