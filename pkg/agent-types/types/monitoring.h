// Monitoring instance names of a device ("monitoring_info").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

struct MonitoringInfo {
    std::string OSType;
    std::string VMManagerIntID;
    // Absent lists are written as null.
    std::optional<std::vector<std::string>> Disks;
    std::optional<std::vector<std::string>> NICs;

    void WriteJson(json::Writer& w) const {
        w.BeginObject();
        json::Field(w, "os_type", OSType);
        json::FieldOmitEmpty(w, "vm_manager_int_id", VMManagerIntID);
        json::Field(w, "disks", Disks);
        json::Field(w, "nics", NICs);
        w.EndObject();
    }
};

}  // namespace quillet::types
