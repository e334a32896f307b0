// The running processes of the host.
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/modules/windows/wmi_row.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;

// Guarded is given an empty vector as its fallback value. The rows come from the connector's
// cached Win32_Process result, and each row becomes one Process. A row whose PID is 0 or
// unreadable is dropped. Processes is replaced only when the list is not empty, and an empty list
// scores partial.
std::vector<types::Process> windowsModule::getProcesses() {
    return Guarded(std::vector<types::Process>{}, [&] {
        std::vector<types::Process> list;
        DiscoveryScoreStatus st =
            Connector->CachedWMIData("Win32_Process", false, [&](const windata::WMIRows& rows) {
                for (const windata::WMIRow& row : rows) {
                    types::Process p;
                    // A ProcessId that is unreadable or outside 0..UINT32_MAX becomes 0, and such
                    // a row is dropped below.
                    p.PID = ReadIntegerIn(Col(row, "ProcessId"), 0, UINT32_MAX).value_or(0);
                    p.Command = Col(row, "Name");
                    p.Caption = Col(row, "Caption");
                    p.ExecutablePath = Col(row, "ExecutablePath");
                    p.Cmd = Col(row, "CommandLine");
                    if (!p.Cmd.empty()) {
                        // With Name "java.exe", Caption "java.exe" and CommandLine "java.exe -jar
                        // app.jar", the caption becomes the whole command line. With no
                        // ExecutablePath, the text before the first space, "java.exe", fills it,
                        // or the whole line if it has no space.
                        if (p.Caption.empty() || p.Caption == p.Command) p.Caption = p.Cmd;
                        if (p.ExecutablePath.empty())
                            p.ExecutablePath = utils::TrimSpace(p.Cmd.substr(0, p.Cmd.find(' ')));
                    }
                    if (p.PID > 0) list.push_back(std::move(p));
                }
                if (list.empty()) return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                Processes = list;
                return DiscoveryScoreStatus(types::DiscoveryScoreOK);
            });
        // The rows have no other reader.
        Connector->ReleaseCached("Win32_Process");
        // The score is recorded under the service-ports list key, with partial when no row had a
        // PID.
        AddScore(false, st, {types::ScoreKeyServiceportsList});
        return list;
    });
}

}  // namespace quillet::windows
