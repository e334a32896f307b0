// Hardware parts of a device and the ports of a Fibre Channel adapter.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/result/result.h"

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

    // Words of a text cut at tabs, line feeds and blanks (and, for the second
    // form, one more separator), trimmed, blank pieces dropped.
    std::vector<std::string> SplitAndTrim(const std::string& text) const;
    std::vector<std::string> SplitAndTrimChar(const std::string& text, char separator) const;
    // The disk's interface: the last word of the text that names a known
    // interface (as written), else the whole text; then SetRPM.
    void SetTransport(const std::string& interfaceText);
    // Spindle speed, or "SSD", from the words of Name.
    void SetRPM();
    void RPMWDC();
    void RPMSamsung();
    void RPMFujitsu();
    // Stores a further fact; the first call also sets AddPartDetails. Nothing
    // is stored for an absent value, a text is stored trimmed.
    void SetExtraField(const std::string& name, const json::Value& value);

    void WriteJson(json::Writer& w) const;
};

// The NVIDIA driver version within a Windows display-driver version: the
// last six characters without dots, "536.23" from "31.0.15.3623".
result::Result<std::string> ExtractNvidiaDriverVersion(const std::string& driverVersion);

}  // namespace quillet::types
