// The descriptor of one registry read.
#pragma once

#include <string>
#include <vector>

namespace quillet::windata {

struct RegistryRequest {
    std::string Key;      // cache key
    std::string Command;  // the key path, hive first
    std::string LinkedKey;
    std::string LinkedIgnore;
    int Depth = 0;  // levels read below the listed sub-keys
    std::vector<std::string> Properties;
    std::vector<std::string> IgnoreSubtrees;  // sub-key names skipped at every level

    std::string GoFormat(bool plus) const;
};

}  // namespace quillet::windata
