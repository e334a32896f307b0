/*
 * Turns a task scheduler XML definition into a Task record. Parse reads the document once through
 * utils::ParseXml and checks that the root is Task. It then copies texts at fixed element paths
 * into the task, its principals, and one Trigger for each child of Triggers. The helpers above it
 * read optional integers and collect child names or texts, and Invalid prefixes every error that
 * Parse builds itself. After the root check, only integer fields can make the parse fail.
 */
#include "pkg/agent-types/types/scheduled_task.h"

#include "pkg/agent-types/utils/strings.h"
#include "pkg/agent-types/utils/xml_reader.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::types {

namespace {

using utils::XmlElement;

// An integer element: absent or empty is 0, anything else must read.
bool ReadInt(const XmlElement& parent, std::initializer_list<std::string_view> path, int64_t& out) {
    // At gives null for a missing path, which leaves out untouched and counts as success, so a
    // default set by the caller survives.
    const XmlElement* el = parent.At(path);
    if (!el) return true;
    std::string t = utils::TrimSpace(el->text);
    if (t.empty()) return true;
    // Only Sign::Minus is passed as the sign option. On a failed read, out keeps its prior value
    // and false goes back to the caller.
    std::optional<int64_t> v = unicode::ParseInteger<int64_t>(t, {.sign = unicode::Sign::Minus});
    if (v) out = *v;
    return v.has_value();
}

// Collects element names, not texts, for lists where each value is carried by the child's name. A
// null element gives an empty list.
std::vector<std::string> ChildNames(const XmlElement* el) {
    std::vector<std::string> out;
    if (el)
        for (const XmlElement& c : el->children) out.push_back(c.name);
    return out;
}

// Only children with the given name count, and their texts are kept untrimmed. Children with other
// names are skipped.
std::vector<std::string> ChildTexts(const XmlElement* el, std::string_view name) {
    std::vector<std::string> out;
    if (el)
        for (const XmlElement& c : el->children)
            if (c.name == name) out.push_back(c.text);
    return out;
}

result::Error Invalid(const std::string& what) {
    return result::Error("task definition: " + what);
}

}  // namespace

result::Result<Task> Task::Parse(const std::string& xml) {
    auto doc = utils::ParseXml(xml);
    // A malformed document returns the reader's own error, without the "task definition:" prefix
    // that Invalid adds.
    if (!doc.ok()) return doc.error();
    const XmlElement& root = doc.value();
    if (root.name != "Task")
        return Invalid("expected element type <Task> but have <" + root.name + ">");
    Task t;
    t.URI = root.TextAt({"RegistrationInfo", "URI"});
    t.Description = root.TextAt({"RegistrationInfo", "Description"});
    // Principals is optional. Only Principal children are read, in document order, and Id is set
    // only when an id attribute is present.
    if (const XmlElement* ps = root.Child("Principals")) {
        for (const XmlElement& p : ps->children) {
            if (p.name != "Principal") continue;
            TaskPrincipal pr;
            auto id = p.attributes.find("id");
            if (id != p.attributes.end()) pr.Id = id->second;
            pr.UserId = p.TextAt({"UserId"});
            pr.RunLevel = p.TextAt({"RunLevel"});
            pr.LogonType = p.TextAt({"LogonType"});
            t.Principals.push_back(std::move(pr));
        }
    }
    t.Enabled = root.TextAt({"Settings", "Enabled"});
    t.MaintenancePeriod = root.TextAt({"Settings", "MaintenanceSettings", "Period"});
    // Priority is read only to check it: the value is dropped and Task has no field for it, yet a
    // non-integer still fails the whole parse.
    int64_t priority = 0;
    if (!ReadInt(root, {"Settings", "Priority"}, priority))
        return Invalid("Priority is no integer");
    if (const XmlElement* trs = root.Child("Triggers")) {
        // Every child of Triggers becomes a Trigger whatever its name, and the element name is
        // kept as Kind; a child named TimeTrigger gives Kind "TimeTrigger".
        for (const XmlElement& el : trs->children) {
            Trigger tr;
            tr.Kind = el.name;
            auto id = el.attributes.find("id");
            if (id != el.attributes.end()) tr.Id = id->second;
            // StartBoundary and the repetition interval are trimmed, while Duration and the later
            // texts are kept as read.
            tr.StartBoundary = utils::TrimSpace(el.TextAt({"StartBoundary"}));
            tr.RepetitionInterval = utils::TrimSpace(el.TextAt({"Repetition", "Interval"}));
            tr.RepetitionDuration = el.TextAt({"Repetition", "Duration"});
            // If DaysInterval fails to read, WeeksInterval is not read at all. Either failure
            // aborts the parse and drops the triggers read so far.
            if (!ReadInt(el, {"ScheduleByDay", "DaysInterval"}, tr.DaysInterval) ||
                !ReadInt(el, {"ScheduleByWeek", "WeeksInterval"}, tr.WeeksInterval))
                return Invalid("interval is no integer");
            tr.WeekDaysOfWeek = ChildNames(el.At({"ScheduleByWeek", "DaysOfWeek"}));
            tr.DaysOfMonth = ChildTexts(el.At({"ScheduleByMonth", "DaysOfMonth"}), "Day");
            tr.MonthsOfYear = ChildNames(el.At({"ScheduleByMonth", "Months"}));
            tr.MonthDayOfWeekWeeks =
                ChildTexts(el.At({"ScheduleByMonthDayOfWeek", "Weeks"}), "Week");
            tr.MonthDayOfWeekDays = ChildNames(el.At({"ScheduleByMonthDayOfWeek", "DaysOfWeek"}));
            tr.MonthDayOfWeekMonths = ChildNames(el.At({"ScheduleByMonthDayOfWeek", "Months"}));
            tr.Enabled = el.TextAt({"Enabled"});
            tr.UserId = el.TextAt({"UserId"});
            tr.Delay = el.TextAt({"Delay"});
            tr.RandomDelay = el.TextAt({"RandomDelay"});
            tr.Subscription = el.TextAt({"Subscription"});
            t.Triggers.push_back(std::move(tr));
        }
    }
    t.Command = root.TextAt({"Actions", "Exec", "Command"});
    t.Arguments = root.TextAt({"Actions", "Exec", "Arguments"});
    return t;
}

}  // namespace quillet::types
