// A volume or network drive of the host.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

struct MountPoint {
    std::string DriveType;
    std::string MountPoint;
    std::string Label;
    std::string FileSystem;
    std::string FileSystemType;
    std::vector<std::string> FileSystemIPs;
    int64_t Capacity = 0;
    int64_t FreeCapacity = 0;
    std::string Device;
    std::string MountPointID;
    std::string AccessPoint;
    std::map<std::string, json::Value> ExtraInfo;

    // Stores a further fact: an absent value stores nothing, a text is
    // stored trimmed, anything else unchanged.
    void SetExtraField(const std::string& name, const json::Value& value);
    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
