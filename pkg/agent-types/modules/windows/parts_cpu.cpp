// Processor parts.
#include "pkg/agent-types/modules/windows/part_tables.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::windows {

namespace {

using windata::WMIRow;

// The socket number of a designation of two fields, "CPU #1" or "CPU 1".
int64_t SocketNumber(const std::string& designation) {
    // Splits on any blank, so "CPU #1" gives "CPU" and "#1", read as 1; "CPU1", "CPU 1 A" or an
    // unreadable number give 0, and the slot then becomes "CPU.Socket.0".
    std::vector<std::string> fields = utils::SplitAndTrim(designation, " \t\r\n\v\f");
    if (fields.size() != 2) return 0;
    std::string number = fields[1];
    if (utils::HasPrefix(number, "#")) number.erase(0, 1);
    return WmiInt(number).value_or(0);
}

std::string VendorName(const std::string& vendorId) {
    std::string id = utils::TrimSpace(vendorId);
    // Only these two identification texts are known; any other vendor id leaves Manufacturer
    // empty.
    if (id == "GenuineIntel") return "Intel";
    if (id == "AuthenticAMD") return "AMD";
    return "";
}

std::string TableText(const WMIRow& row, const char* column,
                      std::string (*table)(const std::string&)) {
    // A missing column gives an empty text, while a present column with an unlisted code gives the
    // table's fallback, so the two cases stay apart.
    return Has(row, column) ? table(Col(row, column)) : std::string();
}

types::Part ProcessorPart(const WMIRow& row) {
    types::Part p = DevicePart("CPU", "cpu");
    p.Name = Col(row, "Name");
    p.PartNumber = Col(row, "PartNumber");
    p.SetExtraField("part_number", json::Value(p.PartNumber));
    p.SetExtraField("processor_Id", json::Value(Col(row, "ProcessorId")));
    p.Manufacturer = VendorName(Col(row, "Manufacturer"));
    p.CPUSpeed = PositiveInt(Col(row, "MaxClockSpeed"));
    p.CoresPerSocket = PositiveInt(Col(row, "NumberOfCores"));
    p.Stepping = PositiveInt(Col(row, "Stepping"));
    p.SetExtraField("cpu_family_number", json::Value(PositiveInt(Col(row, "Family"))));
    p.SetExtraField("enabled_cores", json::Value(PositiveInt(Col(row, "NumberOfEnabledCore"))));
    int64_t logical = PositiveInt(Col(row, "NumberOfLogicalProcessors"));
    int64_t threads = PositiveInt(Col(row, "ThreadCount"));
    p.Slot = gofmt::Sprintf("CPU.Socket.%d", SocketNumber(Col(row, "SocketDesignation")));
    p.SetExtraField("cpu_status", json::Value(TableText(row, "CpuStatus", CpuStatusName)));
    p.SetExtraField("architecture",
                    json::Value(TableText(row, "Architecture", CpuArchitectureName)));
    p.SetExtraField(
        "VirtualizationFirmwareEnabled",
        json::Value(WmiBool(Col(row, "VirtualizationFirmwareEnabled")).value_or(false)));
    // A processor that reports threads but no cores has one core.
    if (p.CoresPerSocket == 0 && logical > 0) p.CoresPerSocket = 1;
    // Hyperthreading is judged from the logical processor count, but threads per core come from
    // ThreadCount: 8 logical processors, 4 cores and 8 threads give 2 threads per core and 8 in
    // total. The division never sees zero cores, because a zero core count with logical processors
    // was raised to one above, and without logical processors the comparison is false.
    bool hyperthreading = logical > p.CoresPerSocket;
    p.ThreadsPerCore = hyperthreading ? threads / p.CoresPerSocket : 1;
    p.SetExtraField("hyperthreading_enabled", json::Value(hyperthreading));
    // TotalThreads is recomputed from cores and threads per core, not taken from ThreadCount or
    // the logical count.
    p.TotalThreads = p.CoresPerSocket * p.ThreadsPerCore;
    p.SetExtraField("number_of_logical_processors", json::Value(logical));
    return p;
}

}  // namespace

std::vector<types::Part> windowsModule::collectCPUParts() {
    std::vector<types::Part> parts;
    Connector->CachedWMIData("Win32_Processor", false, [&](const windata::WMIRows& rows) {
        for (const WMIRow& row : rows) {
            parts.push_back(ProcessorPart(row));
            const types::Part& p = parts.back();
            // Each processor row adds two scores, thread and core, each failed when its count is
            // below one.
            auto okIf = [](bool ok) {
                return types::DiscoveryScoreStatus(ok ? types::DiscoveryScoreOK
                                                      : types::DiscoveryScoreFailed);
            };
            AddScore(false, okIf(p.ThreadsPerCore >= 1), {types::ScoreKeyDeviceCorethread});
            AddScore(false, okIf(p.CoresPerSocket >= 1), {types::ScoreKeyDeviceCpucore});
        }
        // The callback reports OK even for zero rows; the processor count score below is added
        // only when a part was read.
        return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
    });
    if (!parts.empty()) AddScore(false, types::DiscoveryScoreOK, {types::ScoreKeyDeviceCpucount});
    return parts;
}

}  // namespace quillet::windows
