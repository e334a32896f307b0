// The captured configuration files that application records carry.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pkg/agent-types/types/score.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

using ConfigFileMap = std::map<std::string, std::string>;

struct BaseData {
    ConfigFileMap XMLConfigFiles;
    ConfigFileMap TextConfigFiles;

    // Stores one captured file into `files` (XMLConfigFiles or
    // TextConfigFiles): a second file of one name gets a duplicate suffix,
    // an empty file or a missing one a marker text ("partial"), a file over
    // `limit` bytes (when the limit is above 0) its head with a banner.
    DiscoveryScoreStatus addConfigFile(const std::string& name, const std::string& content,
                                       int64_t limit, ConfigFileMap& files);
    void ClearConfigs();
    // Writes "xml_config_files" and "text_config_files", each when not empty.
    void WriteConfigFiles(json::Writer& w) const;
};

}  // namespace quillet::types
