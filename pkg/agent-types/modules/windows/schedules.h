// The scheduled tasks of the host as service records: the two listings of
// the task scheduler cut into tasks and descriptions, and each enabled task
// turned into one record per usable trigger.
#pragma once

#include <string>
#include <vector>

#include "pkg/agent-types/types/scheduled_task.h"
#include "pkg/agent-types/types/score.h"
#include "pkg/agent-types/types/services.h"
#include "pkg/win_tools/sid.h"

namespace quillet::windows {

// The XML listing cut into tasks: a comment line "<!-- \path -->" opens a
// task; XML declarations, a <Tasks> wrapper and blank lines are left out.
// False when the listing has two lines or fewer.
bool CutScheduleTasks(const std::string& listing, std::vector<types::XMLTask>& out);

// The descriptions of the verbose CSV listing; "ok", or "failed" for a row
// that does not read (the rows before it are kept). Blank rows between the
// folder sections are passed over.
types::DiscoveryScoreStatus ReadTaskCsv(const std::string& listing,
                                        std::vector<types::TaskCsv>& out);

// The records of one task (none for a disabled one).
std::vector<types::ServiceData> ScheduleRecords(const types::XMLTask& cut, types::Task& task,
                                                const std::vector<types::TaskCsv>& csv,
                                                win_tools::SidSet& sids);

// The every-N entries of an ISO 8601 duration added to the record's lists.
void ParseRepeat(const std::string& duration, types::ServiceData& record);
// The calendar schedule of a CalendarTrigger added to the record.
void ApplyCalendar(const types::Trigger& trigger, types::ServiceData& record);
// The start hour and minute of the trigger's boundary added to the record.
void ApplyStartTime(const types::Trigger& trigger, types::ServiceData& record);
// User, command, arguments and caption of the record from the task.
void parseCommon(const types::Task& task, types::ServiceData& record, win_tools::SidSet& sids);
// The records regrouped by task name; start mode "scheduled", and the
// trigger name as modifier in groups of several.
std::vector<types::ServiceData> fixSchedules(std::vector<types::ServiceData> records);

}  // namespace quillet::windows
