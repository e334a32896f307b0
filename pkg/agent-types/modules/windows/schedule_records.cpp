// One scheduled task into service records: triggers, calendar tables,
// repetitions, start times and the common fields.
#include <algorithm>
#include <map>
#include <string_view>

#include "pkg/agent-types/modules/windows/schedules.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::windows {

namespace {

// English day names map to 0–6 with Sunday as 0. Lookup is case-sensitive, and any other text
// gives -1.
int DayNumber(const std::string& name) {
    static const std::map<std::string, int> days = {
        {"Sunday", 0},   {"Monday", 1}, {"Tuesday", 2},  {"Wednesday", 3},
        {"Thursday", 4}, {"Friday", 5}, {"Saturday", 6},
    };
    auto it = days.find(name);
    return it != days.end() ? it->second : -1;
}

// English month names map to 1–12 with the same case-sensitive lookup; any other text gives -1.
int MonthNumber(const std::string& name) {
    static const std::map<std::string, int> months = {
        {"January", 1},   {"February", 2}, {"March", 3},     {"April", 4},
        {"May", 5},       {"June", 6},     {"July", 7},      {"August", 8},
        {"September", 9}, {"October", 10}, {"November", 11}, {"December", 12},
    };
    auto it = months.find(name);
    return it != months.end() ? it->second : -1;
}

void AddNames(const std::vector<std::string>& names, int (*number)(const std::string&),
              std::vector<int>& list) {
    for (const std::string& n : names) {
        int v = number(n);
        // Unknown names, which give -1, are dropped, so the list only ever gains valid day or
        // month numbers.
        if (v >= 0) list.push_back(v);
    }
}

// Decimal numbers and "last" (-2); other texts add nothing.
void AddNumbers(const std::vector<std::string>& texts, std::vector<int>& list) {
    for (const std::string& raw : texts) {
        std::string t = utils::TrimSpace(raw);
        if (t == "last") {
            list.push_back(-2);
            continue;
        }
        // Texts that ParseInteger rejects are skipped silently. Leading and trailing spaces are
        // trimmed first, so " 15 " adds 15.
        if (auto v = unicode::ParseInteger<int>(t, {.sign = unicode::Sign::Minus})) {
            list.push_back(*v);
        }
    }
}

// The pair (-1, n) marks "every n". ApplyStartTime relies on this -1 standing first in Hours and
// Minutes. Callers cap n before the int cast: ParseRepeat at 1e9 and ApplyCalendar at INT32_MAX.
void Every(std::vector<int>& list, int64_t n) {
    list.push_back(-1);
    list.push_back(static_cast<int>(n));
}

std::string LastElement(const std::string& path) {
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ParseRepeat(const std::string& duration, types::ServiceData& r) {
    constexpr int64_t kCap = 1'000'000'000;  // keeps every figure within an int
    constexpr unicode::IntegerForm kDigits{.sign = unicode::Sign::None};
    int64_t n = 0;
    bool time = false;
    const std::string_view text = duration;
    for (size_t i = 0; i < text.size(); ++i) {
        // The figure before a letter, at most the cap however many digits.
        if (size_t end = unicode::DigitsEnd(text, i); end > i) {
            auto figure = unicode::ParseInteger<int64_t>(text.substr(i, end - i), kDigits);
            n = std::min(figure.value_or(kCap), kCap);
            // The loop's ++i then lands on the letter after the digits.
            i = end - 1;
            continue;
        }
        const char c = text[i];
        switch (c) {
            case 'D':
                Every(r.Days, n);
                break;
            case 'H':
                Every(r.Hours, n);
                break;
            case 'M':
                // An M before the T designator means months and an M after it means minutes: "P3M"
                // adds {-1,3} to MonthOfYear, while "PT5M" adds {-1,5} to Minutes.
                Every(time ? r.Minutes : r.MonthOfYear, n);
                break;
            case 'S':
                // Seconds round down to whole minutes with a floor of 1: "PT90S" and "PT30S" both
                // give {-1,1}.
                Every(r.Minutes, n / 60 > 0 ? n / 60 : 1);
                break;
            case 'Y':
                // Years are counted as months: "P2Y" gives {-1,24}. Counts above kCap/12 clamp to
                // kCap instead of overflowing the int.
                Every(r.MonthOfYear, n > kCap / 12 ? kCap : n * 12);
                break;
            case 'T':
                time = true;
                break;
            // Other letters, such as P, W and X, add nothing, but they still reset the figure
            // below. So "P1W" adds nothing and "P1X2D" gives Days {-1,2}.
            default:
                break;
        }
        // The figure applies only to the letter right after it. A letter with no digits uses 0
        // ("PTM" gives Minutes {-1,0}), and trailing digits with no letter ("P12") add nothing.
        n = 0;
    }
}

// Each non-empty part overwrites TypeName, so the last matching check wins. A ScheduleByMonth with
// days and months goes "daily" and then "monthly", and ends as "monthly".
void ApplyCalendar(const types::Trigger& t, types::ServiceData& r) {
    if (!t.DaysOfMonth.empty()) {
        r.TypeName = "daily";
        AddNumbers(t.DaysOfMonth, r.DaysOfMonth);
    }
    if (t.DaysInterval > 0) {
        r.TypeName = "daily";
        // The clamp keeps the int cast in Every in range.
        Every(r.Days, std::min<int64_t>(t.DaysInterval, INT32_MAX));
    }
    if (!t.WeekDaysOfWeek.empty()) {
        r.TypeName = "weekly";
        AddNames(t.WeekDaysOfWeek, DayNumber, r.DayOfWeek);
    }
    if (!t.MonthDayOfWeekDays.empty()) {
        r.TypeName = "weekly";
        AddNames(t.MonthDayOfWeekDays, DayNumber, r.DayOfWeek);
    }
    if (!t.MonthsOfYear.empty()) {
        r.TypeName = "monthly";
        AddNames(t.MonthsOfYear, MonthNumber, r.MonthOfYear);
    }
    if (!t.MonthDayOfWeekMonths.empty()) {
        r.TypeName = "monthly";
        AddNames(t.MonthDayOfWeekMonths, MonthNumber, r.MonthOfYear);
    }
    if (t.WeeksInterval > 0) {
        r.TypeName = "weekly";
        Every(r.Weeks, std::min<int64_t>(t.WeeksInterval, INT32_MAX));
    }
    if (!t.MonthDayOfWeekWeeks.empty()) {
        r.TypeName = "monthly";
        // Week numbers go through AddNumbers, so "last" lands in Weeks as -2.
        AddNumbers(t.MonthDayOfWeekWeeks, r.Weeks);
    }
}

void ApplyStartTime(const types::Trigger& t, types::ServiceData& r) {
    // A trigger without a start boundary adds no hour or minute.
    if (!t.StartBoundaryTime) return;
    types::CivilTime c = t.StartBoundaryTime->Civil();
    // If a repetition already set the every marker, the start's hour or minute is not added. A
    // 09:05 start with PT10M keeps Minutes at {-1,10} and adds 9 to Hours.
    const bool everyHour = !r.Hours.empty() && r.Hours.front() == -1;
    const bool everyMinute = !r.Minutes.empty() && r.Minutes.front() == -1;
    // A midnight start adds nothing. 08:15 adds Hours {8} and Minutes {15}, and 00:30 adds Hours
    // {0} and Minutes {30}.
    if (!everyHour && (c.hour != 0 || c.minute != 0)) r.Hours.push_back(c.hour);
    if (!everyMinute && c.minute != 0) r.Minutes.push_back(c.minute);
}

void parseCommon(const types::Task& task, types::ServiceData& r, win_tools::SidSet& sids) {
    for (const types::TaskPrincipal& p : task.Principals) {
        // When several principals carry a UserId, the last one wins. The shared SidSet is passed
        // to every lookup.
        if (!p.UserId.empty()) r.User = win_tools::ProcessWindowsUser(p.UserId, sids);
    }
    if (!task.Command.empty()) r.CommandName = task.Command;
    if (!task.Arguments.empty()) r.Arguments = task.Arguments;
    // The caption is set only when both the command and the arguments are present.
    if (!r.CommandName.empty() && !r.Arguments.empty())
        r.SCaption = utils::TrimSpace(gofmt::Sprintf("%s %s", r.CommandName, r.Arguments));
}

std::vector<types::ServiceData> ScheduleRecords(const types::XMLTask& cut, types::Task& task,
                                                const std::vector<types::TaskCsv>& csv,
                                                win_tools::SidSet& sids) {
    std::vector<types::ServiceData> out;
    // Only the exact text "false" disables a task; "False" still yields records.
    if (task.Enabled == "false") return out;
    // A listing of a single task carries no comment line with its path.
    const std::string name = LastElement(cut.Name.empty() ? task.URI : cut.Name);
    // A task without triggers can still give one record from its maintenance period. The record is
    // kept only when r.Test() accepts it.
    if (task.Triggers.empty()) {
        types::ServiceData r;
        r.TaskName = name;
        if (!task.MaintenancePeriod.empty()) ParseRepeat(task.MaintenancePeriod, r);
        parseCommon(task, r, sids);
        if (r.Test()) out.push_back(std::move(r));
        return out;
    }
    for (types::Trigger& t : task.Triggers) {
        // Triggers that IsTrigger rejects give no record.
        if (!t.IsTrigger()) continue;
        types::ServiceData r;
        r.TaskName = name;
        if (t.Kind == "CalendarTrigger") {
            ApplyCalendar(t, r);
        } else if (t.Kind == "TimeTrigger") {
            ParseRepeat(t.RepetitionInterval, r);
        } else if (t.Kind == "LogonTrigger") {
            r.AtLogon = true;
        } else if (t.Kind == "BootTrigger") {
            r.AtStartUp = true;
        } else if (t.Kind == "EventTrigger") {
            r.EventBased = true;
        } else {
            r.OtherTrigger = true;
            r.OtherType = t.Kind;
        }
        r.TriggerName = t.Kind;
        parseCommon(task, r, sids);
        // The description comes from the first CSV row whose URI equals the task's URI. Without a
        // match, the description stays unset.
        for (const types::TaskCsv& row : csv) {
            if (row.URI == task.URI) {
                r.Description = row.Description;
                break;
            }
        }
        // Runs after ApplyCalendar or ParseRepeat, because it checks for the every markers those
        // steps set.
        ApplyStartTime(t, r);
        if (r.Test()) out.push_back(std::move(r));
    }
    return out;
}

// Groups records by TaskName in order of first appearance. Tasks with the same name from different
// folders end up next to each other.
std::vector<types::ServiceData> fixSchedules(std::vector<types::ServiceData> records) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<types::ServiceData>> groups;
    for (types::ServiceData& r : records) {
        auto [it, fresh] = groups.try_emplace(r.TaskName);
        if (fresh) order.push_back(r.TaskName);
        it->second.push_back(std::move(r));
    }
    std::vector<types::ServiceData> out;
    // records.size() still counts the moved-from elements, so it equals the total being regrouped.
    out.reserve(records.size());
    for (const std::string& name : order) {
        auto& group = groups[name];
        for (types::ServiceData& r : group) {
            r.StartMode = "scheduled";
            // A Modifier is set only when a name has two or more records, so single-record tasks
            // keep theirs empty.
            if (group.size() > 1) r.Modifier = r.TriggerName;
            out.push_back(std::move(r));
        }
    }
    return out;
}

}  // namespace quillet::windows
