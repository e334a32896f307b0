// The connector layer of the registry: two slots that the local connector
// binds when it is built, the key-tree reader and the error formatter, which
// the registry readers call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/nonix_connector.h"
#include "pkg/agent-types/types/windata/net_registry_data.h"

namespace quillet::connectors {

class winRegConnector : public nonixConnector {
  public:
    // Reads one key tree (path hive first, sub-key names to skip at every
    // level, depth); gives the tree read so far and an unformatted error.
    std::function<result::Result<windata::NetRegistryData>(
        const std::string& path, const std::vector<std::string>& ignoreSubtrees, int depth)>
        getRegistryDataImpl;
    // Maps an error to its bracketed text form; no error stays no error.
    std::function<result::Error(const result::Error& err)> formatError;
};

}  // namespace quillet::connectors
