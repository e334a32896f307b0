// Installed programs, hotfixes and frameworks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pkg/agent-types/types/json_time.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::settings {
struct Settings;
}

namespace quillet::types {

struct SoftwareData {
    std::string Package;
    std::string PackageNorm;  // not written
    std::string Version;
    std::string VersionNorm;  // not written
    std::string MajorVersion;
    std::string Architecture;
    std::optional<JSONTime> Date;  // absent when unknown
    std::string Category;
    std::string Vendor;
    std::string VendorNorm;  // not written
    std::string SoftwareType;
    int64_t SoftwareTypeID = 0;
    std::string ParentDisplayName;  // not written
    std::string InstallLocation;
    std::string Edition;
    bool AddSoftwareDetails = false;
    // The run's settings (not owned), for the collector's use; not written.
    const settings::Settings* Settings = nullptr;

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
