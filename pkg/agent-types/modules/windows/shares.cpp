// The shared folders, printers, devices and IPC shares of the host.
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/modules/windows/wmi_row.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;

namespace {

// Returns the first non-empty argument, or c when all are empty. The result is a reference, so the
// chosen argument must outlive it.
const std::string& FirstOf(const std::string& a, const std::string& b, const std::string& c) {
    return !a.empty() ? a : !b.empty() ? b : c;
}

}  // namespace

// Maps a share type number to its name after stripping the high bit; for example, 2147483651 gives
// 3, "IPC". Unreadable text, and values outside 0 to 3 once stripped, give an empty string.
std::string ShareTypeName(const std::string& text) {
    static const char* kTypes[] = {"Disk Drive", "Print Queue", "Device", "IPC"};
    // Every whole number up to 2^32 is exact as a real one, so this reads
    // "2147483648" as well as "2.147483648E9".
    std::optional<int64_t> type = ReadIntegerIn(text, 0, UINT32_MAX);
    if (!type) return {};
    int64_t t = *type;
    // Administrative shares carry the high bit.
    if (t > 2147483647) t -= 2147483648LL;
    if (t < 0 || t > 3) return {};
    return kTypes[t];
}

std::vector<types::NetworkShareData> windowsModule::CollectNetworkShares() {
    return Guarded(std::vector<types::NetworkShareData>{}, [&] {
        std::vector<types::NetworkShareData> out;
        DiscoveryScoreStatus st =
            Connector->CachedWMIData("Win32_Share", false, [&](const windata::WMIRows& rows) {
                for (const windata::WMIRow& row : rows) {
                    const std::string& path = Col(row, "Path");
                    const std::string& name = Col(row, "Name");
                    const std::string& caption = Col(row, "Caption");
                    // Rows with no path, name or caption are skipped. Otherwise missing fields
                    // borrow from one another, so a caption-only row uses the caption for Path and
                    // Name.
                    if (path.empty() && name.empty() && caption.empty()) continue;
                    types::NetworkShareData s;
                    s.Path = FirstOf(path, caption, name);
                    s.Name = FirstOf(name, caption, path);
                    s.Caption = caption;
                    s.Description = Col(row, "Description");
                    s.Status = Col(row, "Status");
                    s.InstallDate = Col(row, "InstallDate");
                    s.Type = ShareTypeName(Col(row, "Type"));
                    out.push_back(std::move(s));
                }
                // No usable rows means partial.
                return DiscoveryScoreStatus(out.empty() ? types::DiscoveryScorePartial
                                                        : types::DiscoveryScoreOK);
            });
        AddScore(false, st, {types::ScoreKeyNetworksharesList});
        return out;
    });
}

}  // namespace quillet::windows
