// The device record of a payload ("device").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/types/cloud.h"
#include "pkg/agent-types/types/schema.h"
#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

// Holds every member of a device record; WriteJson decides which of them reach the document and
// under which name.
struct Device {
    std::vector<std::string> Aliases;  // not written; joined into AliasesString
    std::string AliasesString;
    std::string BIOSFirmwareVersion;
    std::string BIOSReleaseDate;
    std::string BIOSRevision;
    std::string BIOSVendor;
    std::string BIOSVersion;
    std::string BladeHost;
    std::string Chassis;
    // A null pointer means that no cloud identity is attached.
    std::shared_ptr<CloudInstance> CloudInst;
    std::string Contact;
    std::string ContainerID;
    std::string ContainerImage;
    std::string ContainerImageID;
    // Counts and sizes are 64-bit integers that default to 0, the value the writer leaves out.
    int64_t CoreThread = 0;
    int64_t CPUCore = 0;
    int64_t CPUCount = 0;
    std::string CPUModel;
    int64_t CPUPower = 0;
    // HddCount and HddSize are doubles, so a fractional size such as 931.5 fits.
    double HddCount = 0;
    double HddSize = 0;
    std::string Customer;
    int64_t CustomerID = 0;
    std::string Description;
    std::string DevicesInCluster;
    std::string Domain;
    std::string Hardware;
    // These yes/no flags are strings, set as "yes" in the tests, not booleans.
    std::string InService;
    std::string IsItSwitch;
    std::string IsItVirtualHost;
    std::string IsItBladeHost;
    std::string IsRack;
    std::string Manufacturer;
    int64_t Memory = 0;
    std::string Name;
    std::string RawName;
    std::string RawDomain;
    std::string NewName;
    std::string ObjectCategory;
    int64_t ObjectCategoryId = 0;
    std::string NewObjectCategory;
    int64_t NewObjectCategoryId = 0;
    std::string OS;
    int64_t OSAccuracy = 0;
    std::string OSManufacturer;
    std::string OSSerial;
    int64_t OSType = 0;
    std::string OSVersion;
    std::string OSVersionNumber;
    std::string LicenseKey;
    std::string Ports;
    std::string SerialNumber;
    std::string ServiceLevel;
    // The one member written whatever its value.
    types::ServiceProfile ServiceProfile;
    std::string SlotNumber;
    std::string SnmpLocation;
    std::string SwitchPartitionName;
    std::string Tags;
    std::string Type;
    std::string SubType;
    std::string UUID;
    std::string VirtualSubtype;
    std::string PhysicalSubtype;
    // Free-form members keyed by name, filled through SetExtraField and written as one nested
    // object.
    std::map<std::string, json::Value> ExtraFields;
    std::string VMManagerIntID;
    std::string VMName;  // not written

    // Sets one extra field to the value as it stands (nothing is stored too).
    void SetExtraField(const std::string& name, json::Value value);

    // Writes the members in the fixed order of device.cpp, with Aliases and VMName left out.
    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
