// Memory module parts.
#include "pkg/agent-types/modules/windows/part_tables.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::windows {

namespace {

using windata::WMIRow;

// The digits after the first "#" that has any, as in "DIMM #3".
std::string SlotDigits(const std::string& locator) {
    // Tries each "#" in turn and returns the digits right after the first one followed by any:
    // "DIMM #3" gives "3", "A#B#12" gives "12", and a locator without such digits gives "", which
    // leaves Slot unset.
    for (size_t i = locator.find('#'); i != std::string::npos; i = locator.find('#', i + 1)) {
        const size_t end = unicode::DigitsEnd(locator, i + 1);
        if (end > i + 1) return locator.substr(i + 1, end - i - 1);
    }
    return "";
}

std::optional<types::Part> MemoryPart(const WMIRow& row) {
    types::Part p = DevicePart("RAM", "ram");
    p.Name = Col(row, "Name");
    p.SerialNumber = Col(row, "SerialNumber");
    p.PartNumber = Col(row, "PartNumber");
    p.Manufacturer = utils::TrimSpace(Col(row, "Manufacturer"));
    if (!Col(row, "Capacity").empty()) {
        auto bytes = utils::ScientificatNotationToInteger(Col(row, "Capacity"));
        // Bytes to whole MiB: 8589934592 gives 8192; an unreadable capacity leaves RAMSize
        // unchanged.
        if (bytes.ok()) p.RAMSize = bytes.value() / 1048576;
    }
    int64_t speed = WmiInt(Col(row, "Speed")).value_or(0);
    // A speed of 0, or one that cannot be read, leaves RamSpeed unset.
    if (speed != 0) p.RamSpeed = std::to_string(speed);
    std::string slot = SlotDigits(Col(row, "DeviceLocator"));
    if (!slot.empty()) p.Slot = "DIMM.Slot." + slot;
    p.SetExtraField("total_width", json::Value(WmiInt(Col(row, "TotalWidth")).value_or(0)));
    p.SetExtraField("data_width", json::Value(WmiInt(Col(row, "DataWidth")).value_or(0)));
    // A missing FormFactor column gives an empty form factor, and an unlisted code gives
    // "Unknown".
    p.SetExtraField("form_factor",
                    json::Value(Has(row, "FormFactor") ? getFormFactorName(Col(row, "FormFactor"))
                                                       : std::string()));
    int64_t clock = WmiInt(Col(row, "ConfiguredClockSpeed")).value_or(0);
    if (clock != 0) p.SetExtraField("configured_clock_speed", json::Value(clock));
    // A module is kept when it has both serial and part number, or else when TypeDetail and
    // FormFactor columns are present and the size is at least 1 MiB; all others are dropped.
    bool described = Has(row, "TypeDetail") && Has(row, "FormFactor") && p.RAMSize >= 1;
    if ((p.SerialNumber.empty() || p.PartNumber.empty()) && !described) return std::nullopt;
    return p;
}

}  // namespace

std::vector<types::Part> windowsModule::collectRAMParts() {
    std::vector<types::Part> parts;
    types::DiscoveryScoreStatus st =
        Connector->CachedWMIData("Win32_PhysicalMemory", false, [&](const windata::WMIRows& rows) {
            for (const WMIRow& row : rows) {
                if (auto p = MemoryPart(row)) parts.push_back(std::move(*p));
            }
            // Partial when no module was kept, even if rows were read.
            return types::DiscoveryScoreStatus(parts.empty() ? types::DiscoveryScorePartial
                                                             : types::DiscoveryScoreOK);
        });
    AddScore(false, st, {types::ScoreKeyDeviceMemory});
    return parts;
}

}  // namespace quillet::windows
