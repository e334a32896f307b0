// Hardware parts of a device and the ports of a Fibre Channel adapter.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

struct FCPort {
    std::string Id;    // used while collecting; not written
    std::string Path;  // used while collecting; not written
    std::string Port;
    std::string Speed;
    std::string SpeedCabable;
    std::string State;
    std::string Type;
    std::string WWN;

    void WriteJson(json::Writer& w) const;
};

struct Part {
    std::string Assignment;
    std::string Description;
    std::string Firmware;
    std::string HardwareVersion;
    std::string HDDName;
    int64_t HDDRPM = 0;  // written as a decimal text
    int64_t HDDSize = 0;
    std::string HDDType;
    std::string Manufacturer;
    std::string ModelNumber;
    std::string Name;
    std::vector<FCPort> Ports;
    std::string SerialNumber;
    std::string Slot;
    std::string Type;
    int64_t Count = 0;
    std::string PartNumber;
    std::optional<int64_t> SCSIBus;
    std::optional<int64_t> SCSILogicalUnit;
    std::optional<int64_t> SCSIPort;
    std::optional<int64_t> SCSITargetId;
    bool AddPartDetails = false;
    bool IsHardwareID = false;
    bool PhysicalOnly = false;  // not written
    int64_t TotalThreads = 0;
    int64_t ThreadsPerCore = 0;
    int64_t CoresPerSocket = 0;
    int64_t Stepping = 0;
    int64_t CPUSpeed = 0;
    int64_t RAMSize = 0;
    int64_t RamType = 0;
    std::string RamSpeed;
    std::map<std::string, json::Value> ExtraInfo;

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
