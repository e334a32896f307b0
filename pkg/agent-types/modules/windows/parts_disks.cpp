// Disk drive parts.
#include <map>

#include "pkg/agent-types/modules/windows/part_tables.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::windows {

namespace {

using windata::WMIRow;

// One disk drive while the disk reader runs.
struct diskInfo {
    std::string Name;
    // Whole GiB, rounded down; 0 when the size text cannot be read.
    int64_t Size = 0;  // GiB
    std::string MountPoint;
    std::string SizeMetric;
    std::string Vendor;
    std::string Model;
    std::string SerialNumber;
    std::string InterfaceType;
    int64_t SCSIBus = 0;
    int64_t SCSILogicalUnit = 0;
    int64_t SCSIPort = 0;
    int64_t SCSITargetId = 0;
};

int64_t TrimmedInt(const WMIRow& row, const char* column) {
    return WmiInt(utils::TrimSpace(Col(row, column))).value_or(0);
}

// The size may be in scientific notation; it is cut to whole MiB first, then to whole GiB:
// 500107862016 bytes give 476940 MiB and then 465.
int64_t GiB(const std::string& size) {
    auto bytes = utils::ScientificatNotationToInteger(utils::TrimSpace(size));
    if (!bytes.ok()) return 0;
    auto megabytes = static_cast<int64_t>(static_cast<double>(bytes.value()) / 1048576.0);
    return megabytes / 1024;
}

}  // namespace

std::vector<types::Part> windowsModule::collectHDDParts() {
    // Keyed by model and serial number (the drive's own name without a serial),
    // so that two drives of one model stay two parts.
    std::map<std::pair<std::string, std::string>, diskInfo> disks;
    types::DiscoveryScoreStatus st =
        Connector->CachedWMIData("Win32_DiskDrive", false, [&](const windata::WMIRows& rows) {
            types::DiscoveryScoreStatus status = types::DiscoveryScorePartial;
            for (const WMIRow& row : rows) {
                // Rows without a size are skipped before anything else, so they neither add a part
                // nor turn the status to OK.
                if (Col(row, "Size").empty()) continue;
                diskInfo d;
                d.SerialNumber = utils::TrimSpace(Col(row, "SerialNumber"));
                d.Name = utils::TrimSpace(Col(row, "Model"));
                std::string caption = utils::TrimSpace(Col(row, "Caption"));
                // A non-empty Caption wins over Model for the drive's name.
                if (!caption.empty()) d.Name = caption;
                d.InterfaceType = Col(row, "InterfaceType");
                d.Size = GiB(Col(row, "Size"));
                d.SCSIBus = TrimmedInt(row, "SCSIBus");
                d.SCSILogicalUnit = TrimmedInt(row, "SCSILogicalUnit");
                d.SCSIPort = TrimmedInt(row, "SCSIPort");
                d.SCSITargetId = TrimmedInt(row, "SCSITargetId");
                std::string identity = d.SerialNumber;
                // A drive without a serial needs a name and a size of at least 1 GiB; its name
                // gains the size, as "Model X 465 GB", and the row's Name column becomes the
                // second key.
                if (d.SerialNumber.empty()) {
                    if (d.Name.empty() || d.Size <= 0) continue;
                    d.Name = gofmt::Sprintf("%s %d %s", d.Name, d.Size, "GB");
                    identity = Col(row, "Name");
                }
                // Two rows with the same name and key leave only the later one.
                disks[{d.Name, identity}] = std::move(d);
                status = types::DiscoveryScoreOK;
            }
            // Partial when no row was kept, OK once one was.
            return status;
        });
    std::vector<types::Part> parts;
    // Parts come out in map order, sorted by name and then key, not in WMI row order.
    for (const auto& [key, d] : disks) {
        types::Part p = DevicePart("HDD", "storage");
        p.Name = d.Name;
        p.SerialNumber = d.SerialNumber;
        p.HDDSize = d.Size;
        p.SetTransport(d.InterfaceType);
        p.SCSIBus = d.SCSIBus;
        p.SCSILogicalUnit = d.SCSILogicalUnit;
        p.SCSIPort = d.SCSIPort;
        p.SCSITargetId = d.SCSITargetId;
        p.AddPartDetails = true;
        parts.push_back(std::move(p));
    }
    // An empty list always scores as failed; otherwise the query's own status is kept.
    AddScore(false, parts.empty() ? types::DiscoveryScoreStatus(types::DiscoveryScoreFailed) : st,
             {types::ScoreKeyPartsHddList});
    return parts;
}

}  // namespace quillet::windows
