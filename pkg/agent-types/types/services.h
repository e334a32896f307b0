// A Windows service, a scheduled task or a process that stands for a service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/types/time.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

struct ServiceData {
    std::string ServiceName;
    std::string StartMode;
    std::string SCaption;
    std::string Description;
    std::string Arguments;
    std::string Status;
    // Texts as written; the encoder derives them from the fields further down
    // and falls back to these only where it derives nothing.
    std::string SInstall;
    std::string SAtLogon;
    std::string SAtStartup;
    std::string SAtReboot;
    std::string SEventBased;
    std::string SOtherTrigger;
    std::string OtherType;
    std::string SIdleTime;
    std::string SMinutes;
    std::string SHours;
    std::string SDays;
    std::string SWeeks;
    std::string SDaysOfMonth;
    std::string SMonthOfYear;
    std::string SDayOfWeek;
    std::string SUser;
    std::string SDomain;
    std::string DisplayName;
    std::string State;
    std::string Instance;
    int64_t PID = 0;
    std::string Path;
    std::string TaskName;
    std::string TypeName;
    std::string Modifier;
    std::string CommandName;
    std::string User;
    std::optional<Time> InstallDate;
    bool AtLogon = false;
    bool AtStartUp = false;
    bool AtReboot = false;
    bool EventBased = false;
    bool OtherTrigger = false;
    std::string TriggerName;
    bool IdleTime = false;
    // Schedule values: -1 first means "every" (a second value is the step),
    // -2 means "last".
    std::vector<int> Minutes;
    std::vector<int> Hours;
    std::vector<int> Days;
    std::vector<int> Weeks;
    std::vector<int> DaysOfMonth;
    std::vector<int> MonthOfYear;
    std::vector<int> DayOfWeek;
    std::string ProcessServiceName;
    std::string ProcessServiceDisplayName;
    std::string Software;
    int64_t InArrayIndex = 0;

    // Whether a scheduled task is worth reporting: it has a name or a
    // command, and at least one trigger or schedule.
    bool Test() const;
    // The cron-like text of one schedule list ("*", "*/15", "1,15,last").
    std::string BuildCronString(const std::vector<int>& values) const;
    // Writes the derived members; the record itself is not changed.
    void WriteJson(json::Writer& w) const;

  private:
    std::string FullTaskName() const;
};

}  // namespace quillet::types
