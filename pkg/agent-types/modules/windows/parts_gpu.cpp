// Video controller parts, after the NVIDIA tool probe.
#include "pkg/agent-types/modules/windows/part_tables.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::windows {

namespace {

bool ToolMissing(const std::string& output) {
    // Matches the command shell's text for an unknown command naming nvidia-smi; any other output,
    // an empty one included, counts as the tool being there.
    static const utils::Regex missing = utils::Regex::MustCompile(
        "'.*nvidia-smi.*' is not recognized as an internal or external command");
    return missing.MatchString(output);
}

bool AsciiLetters(const std::string& text) {
    // An empty text fails, and so does any space or punctuation: "NVIDIA" passes but "Advanced
    // Micro Devices, Inc." does not.
    if (text.empty()) return false;
    for (char c : text) {
        if (!unicode::AsciiLetter(c)) return false;
    }
    return true;
}

}  // namespace

std::vector<types::Part> windowsModule::collectGPUParts() {
    types::DiscoveryScoreStatus st =
        Connector->CachedExecData("NvidiaSmi", false, [this](const std::string& out) {
            if (!ToolMissing(out)) return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
            // Starts as the first output, so unless the direct-path callback runs with other text,
            // the tool stays missing and the probe scores partial.
            std::string direct = out;
            Connector->CachedExecData("NvidiaSmiDirectPath", false, [&](const std::string& o) {
                direct = o;
                return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
            });
            return types::DiscoveryScoreStatus(ToolMissing(direct) ? types::DiscoveryScorePartial
                                                                   : types::DiscoveryScoreOK);
        });
    // The probe and the controller query below each add a score under the same GPU model key.
    AddScore(false, st, {types::ScoreKeyDeviceGpumodel});

    std::vector<types::Part> parts;
    st =
        Connector->CachedWMIData("Win32_VideoController", false, [&](const windata::WMIRows& rows) {
            for (const windata::WMIRow& row : rows) {
                types::Part p = DevicePart("GPU", "gpu");
                p.Name = Col(row, "Name");
                // Without a Name column the part keeps only its type, with its other fields empty.
                if (Has(row, "Name")) {
                    if (Has(row, "DriverVersion")) {
                        // For names containing "nvidia" in any case the driver version is
                        // rewritten by ExtractNvidiaDriverVersion; when that fails Firmware stays
                        // empty and the error is logged if a logger is set.
                        if (utils::InStringIC(p.Name, "nvidia")) {
                            auto version =
                                types::ExtractNvidiaDriverVersion(Col(row, "DriverVersion"));
                            if (version.ok()) {
                                p.Firmware = version.value();
                            } else if (Logger) {
                                Logger->Errorf("%s", version.error().Text());
                            }
                        } else {
                            p.Firmware = Col(row, "DriverVersion");
                        }
                    }
                    if (AsciiLetters(Col(row, "AdapterCompatibility")))
                        p.Manufacturer = Col(row, "AdapterCompatibility");
                    // The PNP device id serves as the part's serial number.
                    p.SerialNumber = Col(row, "PNPDeviceID");
                }
                parts.push_back(std::move(p));
            }
            return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
        });
    AddScore(false, st, {types::ScoreKeyDeviceGpumodel});
    return parts;
}

}  // namespace quillet::windows
