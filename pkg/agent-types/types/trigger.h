// One trigger of a scheduled task's XML definition.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/types/time.h"

namespace quillet::types {

struct Trigger {
    std::string Kind;  // the element name: "CalendarTrigger", "TimeTrigger", ...
    std::string Id;
    std::string StartBoundary;
    std::optional<Time> StartBoundaryTime;  // set by IsTrigger
    std::string RepetitionInterval;
    std::string RepetitionDuration;
    int64_t DaysInterval = 0;
    int64_t WeeksInterval = 0;
    std::vector<std::string> WeekDaysOfWeek;
    std::vector<std::string> DaysOfMonth;
    std::vector<std::string> MonthsOfYear;
    std::vector<std::string> MonthDayOfWeekWeeks;
    std::vector<std::string> MonthDayOfWeekDays;
    std::vector<std::string> MonthDayOfWeekMonths;
    std::string Enabled;
    std::string UserId;
    std::string Delay;
    std::string RandomDelay;
    std::string Subscription;

    // False for a disabled trigger; reads StartBoundary into
    // StartBoundaryTime (an unreadable one is reported on standard error).
    bool IsTrigger();
};

}  // namespace quillet::types
