// Network shares of the host.
#pragma once

#include <string>

#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

struct NetworkShareData {
    std::string Name;
    std::string Caption;
    std::string Description;
    std::string Path;
    std::string Status;
    std::string Type;
    std::string InstallDate;  // written under "install_Date"

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
