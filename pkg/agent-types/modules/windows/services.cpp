// The Windows services of the host, with the scheduled tasks when asked, and
// their start accounts turned from SIDs into account names.
#include <algorithm>
#include <iterator>

#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/modules/windows/wmi_row.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;

// Collects services and, when withTasks is set, appends the scheduled tasks after them. SIDs
// gathered by both readers are looked up in one pass, and each entry's User is rewritten through
// the names found. The lookup is skipped when no SID was gathered.
std::vector<types::ServiceData> windowsModule::CollectServices(bool withTasks) {
    return Guarded(std::vector<types::ServiceData>{}, [&] {
        win_tools::SidSet sids;
        std::vector<types::ServiceData> out = getServices(sids);
        if (withTasks) {
            std::vector<types::ServiceData> tasks = getScheduleTasksXml(sids);
            out.reserve(out.size() + tasks.size());
            std::move(tasks.begin(), tasks.end(), std::back_inserter(out));
        }
        if (!sids.empty()) {
            win_tools::SidNames names = lookupSids(sids);
            for (types::ServiceData& s : out)
                s.User = win_tools::ProcessWindowsSidUser(s.User, names);
        }
        return out;
    });
}

// Each Win32_Service row becomes an entry, and StartName goes through ProcessWindowsUser, which
// may add to sids. A non-empty list is also copied into Services before any account translation,
// so Services keeps the raw SIDs.
std::vector<types::ServiceData> windowsModule::getServices(win_tools::SidSet& sids) {
    return Guarded(std::vector<types::ServiceData>{}, [&] {
        std::vector<types::ServiceData> list;
        DiscoveryScoreStatus st =
            Connector->CachedWMIData("Win32_Service", false, [&](const windata::WMIRows& rows) {
                list.reserve(rows.size());
                for (const windata::WMIRow& row : rows) {
                    types::ServiceData s;
                    s.ServiceName = Col(row, "Name");
                    s.User = win_tools::ProcessWindowsUser(Col(row, "StartName"), sids);
                    s.DisplayName = Col(row, "Caption");
                    // Caption is preferred, and DisplayName is used only when Caption is empty.
                    if (s.DisplayName.empty()) s.DisplayName = Col(row, "DisplayName");
                    s.State = Col(row, "State");
                    s.StartMode = Col(row, "StartMode");
                    s.Description = Col(row, "Description");
                    // A process id that is unreadable or outside the 32-bit unsigned range becomes
                    // 0.
                    s.PID = ReadIntegerIn(Col(row, "ProcessId"), 0, UINT32_MAX).value_or(0);
                    // For example, "  C:\\Program Files\\X\\X.EXE -k  " becomes "c:\\program
                    // files\\x\\x.exe -k".
                    s.Path = utils::ToLower(utils::TrimSpace(Col(row, "PathName")));
                    list.push_back(std::move(s));
                }
                // Zero rows score partial and leave Services unchanged.
                if (list.empty()) return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                Services = list;
                return DiscoveryScoreStatus(types::DiscoveryScoreOK);
            });
        // The rows have no other reader.
        Connector->ReleaseCached("Win32_Service");
        // When the table is absent, st comes straight from CachedWMIData, which the tests expect
        // to score "failed".
        AddScore(false, st, {types::ScoreKeyServicesList});
        return list;
    });
}

}  // namespace quillet::windows
