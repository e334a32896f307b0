/*
 * Derives the JSON form of a ServiceData record and tests whether a scheduled task is worth
 * reporting. WriteJson computes caption, service name, install date, user and domain from the live
 * fields. It falls back to the S-prefixed texts where it derives nothing, and writes every member
 * through FieldOmitEmpty, so empty results drop out. BuildCronString turns the integer schedule
 * lists into cron-like text. FullTaskName joins the task name with its modifier for both Test and
 * WriteJson.
 */
#include "pkg/agent-types/types/services.h"

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"

namespace quillet::types {

namespace {

// The text without one trailing ":", trimmed.
std::string StripColon(const std::string& s) {
    // The limit of 1 removes a single colon, so "Backup::" becomes "Backup:". Trimming runs after
    // that, so a colon followed by spaces stays.
    return utils::TrimSpace(unicode::TrimRightChars(s, ":", 1));
}

void Member(json::Writer& w, std::string_view key, const std::string& value) {
    json::FieldOmitEmpty(w, key, value);
}

}  // namespace

std::string ServiceData::FullTaskName() const {
    // With a modifier, TaskName "Backup" and Modifier "daily" give "Backup (daily)".
    if (Modifier.empty()) return TaskName;
    return gofmt::Sprintf("%s (%s)", TaskName, Modifier);
}

bool ServiceData::Test() const {
    // A record with neither a name nor a command is never reported, whatever its schedule.
    if (FullTaskName().empty() && CommandName.empty()) return false;
    if (AtReboot || AtLogon || AtStartUp || EventBased || IdleTime || OtherTrigger) return true;
    for (const auto* list :
         {&Minutes, &Hours, &Days, &Weeks, &DaysOfMonth, &MonthOfYear, &DayOfWeek}) {
        if (!list->empty()) return true;
    }
    return false;
}

std::string ServiceData::BuildCronString(const std::vector<int>& values) const {
    if (values.empty()) return {};
    if (values[0] == -1) {
        std::string out = "*";
        if (values.size() > 1) out += "/" + std::to_string(values[1]);
        return out;
    }
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        // A -2 anywhere in a plain list prints as "last", so {1, 15, -2} gives "1,15,last". Any
        // other value prints as its number.
        out += values[i] == -2 ? std::string("last") : std::to_string(values[i]);
    }
    return out;
}

void ServiceData::WriteJson(json::Writer& w) const {
    const std::string task = FullTaskName();

    std::string caption = SCaption;
    // A stored caption is kept. Otherwise the task name, without one trailing colon, is used.
    if (SCaption.empty() && !task.empty()) caption = StripColon(task);

    // The service name falls back in order: ServiceName, then task name, command name and caption,
    // each without a trailing colon.
    std::string service = ServiceName;
    if (service.empty()) service = StripColon(task);
    if (service.empty() && !CommandName.empty()) service = StripColon(CommandName);
    if (service.empty() && !caption.empty()) service = StripColon(caption);

    // A parsed install date takes precedence over the stored text.
    const std::string install = InstallDate ? InstallDate->DateText() : SInstall;

    // A set flag writes "yes". An unset one falls back to the stored text, which is dropped when
    // empty.
    auto flag = [](bool set, const std::string& written) {
        return set ? std::string("yes") : written;
    };
    auto cron = [this](const std::vector<int>& values, const std::string& written) {
        return values.empty() ? written : BuildCronString(values);
    };

    std::string user = SUser;
    std::string domain = SDomain;
    // User in the form domain\name splits at the first backslash, and text after a second
    // backslash is dropped; "CORP\svc\x" gives domain "CORP" and user "svc". Without a backslash,
    // User replaces SUser and SDomain is kept.
    if (!User.empty()) {
        user = User;
        size_t first = User.find('\\');
        if (first != std::string::npos) {
            domain = User.substr(0, first);
            size_t second = User.find('\\', first + 1);
            user = User.substr(
                first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        }
    }

    // Every member goes through Member, so empty values, such as a cleared flag with no stored
    // text, never appear in the object.
    w.BeginObject();
    Member(w, "service_name", utils::TrimSpace(service));
    Member(w, "startmode", StartMode);
    Member(w, "caption", utils::TrimSpace(caption));
    Member(w, "sched_description", Description);
    Member(w, "arguments", Arguments);
    Member(w, "status", Status);
    Member(w, "install_date", install);
    Member(w, "at_reboot", flag(AtReboot, SAtReboot));
    Member(w, "at_logon", flag(AtLogon, SAtLogon));
    Member(w, "at_startup", flag(AtStartUp, SAtStartup));
    Member(w, "event_based", flag(EventBased, SEventBased));
    Member(w, "other_trigger", flag(OtherTrigger, SOtherTrigger));
    Member(w, "other_type", OtherType);
    Member(w, "idle_time", flag(IdleTime, SIdleTime));
    Member(w, "minutes", cron(Minutes, SMinutes));
    Member(w, "hours", cron(Hours, SHours));
    Member(w, "days", cron(Days, SDays));
    Member(w, "weeks", cron(Weeks, SWeeks));
    Member(w, "day_of_month", cron(DaysOfMonth, SDaysOfMonth));
    Member(w, "month_of_year", cron(MonthOfYear, SMonthOfYear));
    Member(w, "day_of_week", cron(DayOfWeek, SDayOfWeek));
    Member(w, "user", user);
    Member(w, "domain", domain);
    Member(w, "state", State);
    Member(w, "service_display_name", DisplayName);
    Member(w, "instance", Instance);
    Member(w, "service_path", Path);
    Member(w, "software", Software);
    w.EndObject();
}

}  // namespace quillet::types
