// A registry key tree: the key's name and path, its values as text and its
// sub-keys. Also the JSON form in which the discovery service returns trees.
#pragma once

#include <string>
#include <vector>

#include "pkg/agent-types/types/windata/registry_values.h"

namespace quillet::json {
class Writer;
}

namespace quillet::windata {

struct NetRegistryData {
    std::string Name;
    std::string Path;
    RegistryValues Properties;  // value name to text; "" is the default value
    std::vector<NetRegistryData> Children;

    // {"Name":..,"Path":..,"Properties":{..},"Children":[..]}; the last two
    // are left out when empty.
    void WriteJson(json::Writer& w) const;
    std::string GoFormat(bool plus) const;
};

}  // namespace quillet::windata
