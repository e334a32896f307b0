// PCI device parts: the present PCI devices that are not video controllers.
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

namespace {

using windata::WMIRow;

// The text before the first backslash, trimmed.
std::string ClassOf(const std::string& id) {
    return utils::TrimSpace(id.substr(0, id.find('\\')));
}

// The elements of a bracketed id list: the texts of a JSON list, or the
// comma-separated pieces with one pair of quotes removed.
std::vector<std::string> IdElements(const std::string& text) {
    if (auto list = ParseTextList(text)) {
        std::vector<std::string> out;
        for (std::string& e : *list) {
            std::string t = utils::TrimSpace(e);
            if (!t.empty()) out.push_back(std::move(t));
        }
        return out;
    }
    std::vector<std::string> out;
    for (std::string e : utils::SplitAndTrim(text.substr(1, text.size() - 2), ",")) {
        if (utils::HasPrefix(e, "\"")) e.erase(0, 1);
        if (utils::HasSuffix(e, "\"")) e.pop_back();
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

// A bracketed list of hardware ids as one text: the ids joined by ",", each
// left out when it is already part of what was joined before it.
std::string HardwareIdText(const std::string& text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return text;
    std::vector<std::string> elements = IdElements(text);
    if (elements.empty()) return text;
    std::string joined;
    for (const std::string& e : elements) {
        if (!joined.empty() && joined.find(e) != std::string::npos) continue;
        if (!joined.empty()) joined += ",";
        joined += e;
    }
    return joined;
}

std::vector<types::Part> windowsModule::collectPCIParts(const std::vector<types::Part>& gpus) {
    std::vector<types::Part> parts;
    types::DiscoveryScoreStatus st =
        Connector->CachedWMIData("Win32_PnPEntity", false, [&](const windata::WMIRows& rows) {
            types::DiscoveryScoreStatus status = types::DiscoveryScorePartial;
            for (const WMIRow& row : rows) {
                if (Col(row, "Present") == "false") continue;
                std::string name = Col(row, "Name");
                if (name.empty()) name = Col(row, "Caption");
                bool isVideo = false;
                for (const types::Part& gpu : gpus) {
                    if (!gpu.Name.empty() && utils::InStringIC(name, gpu.Name)) isVideo = true;
                }
                if (isVideo) continue;
                status = types::DiscoveryScoreOK;
                const std::string& pnpId = Col(row, "PNPDeviceID");
                std::string cls = ClassOf(pnpId);
                bool hardwareId = cls == "PCI";
                if (!hardwareId) cls = ClassOf(Col(row, "DeviceID"));
                std::string ids;
                for (const char* column :
                     {"HardwareID", "CompatibleID", "PNPDeviceID", "DeviceID"}) {
                    if (!Col(row, column).empty()) {
                        ids = Col(row, column);
                        break;
                    }
                }
                if (name.empty() || pnpId.empty() || ids.empty() || cls != "PCI") continue;
                types::Part p;
                p.Assignment = "device";
                p.Name = name;
                p.Type = "PCI";
                p.Description = Col(row, "Description");
                p.Manufacturer = Col(row, "Manufacturer");
                p.ModelNumber = pnpId;
                p.SerialNumber = HardwareIdText(ids);
                p.IsHardwareID = hardwareId;
                p.PhysicalOnly = true;
                parts.push_back(std::move(p));
            }
            return status;
        });
    AddScore(false, st, {types::ScoreKeyPartsList});
    return parts;
}

}  // namespace quillet::windows
