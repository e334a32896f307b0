// The scheduled tasks among the services.
#include "pkg/agent-types/modules/windows/schedules.h"

#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;

// Empty records are the fallback that Guarded returns. The CSV listing is read first, so its rows
// and status are ready for the XML callback.
std::vector<types::ServiceData> windowsModule::getScheduleTasksXml(win_tools::SidSet& sids) {
    return Guarded(std::vector<types::ServiceData>{}, [&] {
        std::vector<types::TaskCsv> csv;
        DiscoveryScoreStatus csvStatus = Connector->CachedExecData(
            "ScheduledTasksCsv", false,
            [&](const std::string& out) { return ReadTaskCsv(out, csv); });
        std::vector<types::ServiceData> records;
        DiscoveryScoreStatus st =
            Connector->CachedExecData("ScheduledTasks", false, [&](const std::string& out) {
                std::vector<types::XMLTask> tasks;
                // A listing that cuts into nothing, with two lines or fewer, gives no records and
                // a partial status.
                if (!CutScheduleTasks(out, tasks))
                    return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                bool failed = false;
                for (const types::XMLTask& cut : tasks) {
                    // The UTF-16 encoding declaration is stripped before parsing.
                    auto task = types::Task::Parse(utils::ReplaceAll(
                        cut.XMLString, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", ""));
                    if (!task.ok()) {
                        // One bad definition loses only its own task.
                        failed = true;
                        if (Logger)
                            Logger->Errorf("Schedule parsing error: %+v", task.error().Text());
                        continue;
                    }
                    auto made = ScheduleRecords(cut, task.value(), csv, sids);
                    records.insert(records.end(), made.begin(), made.end());
                }
                // Regrouping runs once over the records of all tasks, so same-named tasks from
                // different folders share a group.
                records = fixSchedules(std::move(records));
                // OK requires at least one record, no failed definition and a fully read CSV;
                // anything else is partial.
                bool ok = !records.empty() && !failed &&
                          csvStatus == DiscoveryScoreStatus(types::DiscoveryScoreOK);
                return DiscoveryScoreStatus(ok ? types::DiscoveryScoreOK
                                               : types::DiscoveryScorePartial);
            });
        // Both outputs have no other reader.
        Connector->ReleaseCached("ScheduledTasksCsv");
        Connector->ReleaseCached("ScheduledTasks");
        // The status of the XML pass, which already folds in the CSV status, is recorded under the
        // schedules list key.
        AddScore(false, st, {types::ScoreKeySchedulesList});
        return records;
    });
}

}  // namespace quillet::windows
