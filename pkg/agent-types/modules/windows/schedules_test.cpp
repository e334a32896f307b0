/*
 * Tests the scheduled-task code. A table checks ParseRepeat, and built task definitions check
 * ScheduleRecords. Task::Parse is checked for refusals, and ReadTaskCsv on a captured listing and
 * on crafted quoted rows. A full harness run covers schedules alongside services and
 * CutScheduleTasks on single-task captures. TaskXml and Listing build definitions and listings
 * with "\r\r\n" line ends.
 */
#include "pkg/agent-types/modules/windows/schedules.h"

#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/module_harness_test.h"
#include "pkg/agent-types/utils/strings.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::Harness;
using testing::Stage;

// Reads a named capture from the schtasks fixture folder.
std::string Capture(const std::string& name) {
    return testsupport::ReadFile(testsupport::FixturePath("schtasks/" + name));
}

const char kMondays[] =
    "win-unstated_schtasks-single-task-xml_crcrlf_resticprofile-every_hour_on_mondays.xml";
const char kTwice[] =
    "win-unstated_schtasks-single-task-xml_crcrlf_resticprofile-twice_every_hour.xml";
const char kCsv[] = "win-en-GB_schtasks-query-fo-csv-v_resticprofile-excerpt.csv";

// A definition with URI \Folder\t and an Exec of "run.exe -a". The body goes between Settings and
// Actions, and extraSettings goes inside Settings.
std::string TaskXml(const std::string& body, const std::string& extraSettings = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\r\n"
           "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
           "\r\r\n<RegistrationInfo><URI>\\Folder\\t</URI></RegistrationInfo>\r\r\n"
           "<Settings>" +
           extraSettings + "</Settings>\r\r\n" + body +
           "\r\r\n<Actions><Exec><Command>run.exe</Command><Arguments>-a</Arguments></Exec>"
           "</Actions>\r\r\n</Task>\r\r\n";
}

// A full listing: the <Tasks> wrapper, and a comment line before each task.
std::string Listing(const std::vector<std::pair<std::string, std::string>>& tasks) {
    // Each task is preceded by its name comment and a blank line. The task's own XML declaration
    // then follows inside the wrapper.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\r\n<Tasks>\r\r\n";
    for (const auto& [name, xml] : tasks) out += "  <!-- " + name + " -->\r\r\n\r\r\n" + xml;
    return out + "</Tasks>\r\r\n";
}

// The cases cover each unit letter, the M before and after T, rounding of seconds, clamping at
// 1e9, leading zeros, and letters without digits or digits without letters.
TEST(ParseRepeat, TurnsDurationsIntoSteps) {
    struct Case {
        const char* text;
        std::vector<int> minutes, hours, days, months;
    } cases[] = {
        {"PT5M", {-1, 5}, {}, {}, {}},
        {"P1D", {}, {}, {-1, 1}, {}},
        {"PT1H30M", {-1, 30}, {-1, 1}, {}, {}},
        {"PT90S", {-1, 1}, {}, {}, {}},
        {"PT30S", {-1, 1}, {}, {}, {}},
        {"P2Y", {}, {}, {}, {-1, 24}},
        {"P3M", {}, {}, {}, {-1, 3}},
        {"P1W", {}, {}, {}, {}},
        {"PT99999999999999999999M", {-1, 1000000000}, {}, {}, {}},
        {"PT1000000000M", {-1, 1000000000}, {}, {}, {}},
        {"PT1000000001M", {-1, 1000000000}, {}, {}, {}},
        {"PT000000000000000000000000007M", {-1, 7}, {}, {}, {}},
        {"PTM", {-1, 0}, {}, {}, {}},
        {"P12", {}, {}, {}, {}},
        {"P1X2D", {}, {}, {-1, 2}, {}},
    };
    for (const Case& c : cases) {
        types::ServiceData r;
        ParseRepeat(c.text, r);
        EXPECT_EQ(r.Minutes, c.minutes) << c.text;
        EXPECT_EQ(r.Hours, c.hours) << c.text;
        EXPECT_EQ(r.Days, c.days) << c.text;
        EXPECT_EQ(r.MonthOfYear, c.months) << c.text;
    }
}

// Runs ScheduleRecords with the cut name "\Folder\t", no CSV rows and a fresh SidSet.
std::vector<types::ServiceData> Records(const std::string& xml) {
    auto task = types::Task::Parse(xml);
    EXPECT_TRUE(task.ok()) << task.error().Text();
    if (!task.ok()) return {};
    win_tools::SidSet sids;
    return ScheduleRecords({"\\Folder\\t", ""}, task.value(), {}, sids);
}

TEST(ScheduleRecords, ReadsCalendarAndTimeTriggers) {
    auto weekly = Records(
        TaskXml("<Triggers><CalendarTrigger><StartBoundary>2024-01-01T08:15:00</StartBoundary>"
                "<ScheduleByWeek><WeeksInterval>2</WeeksInterval><DaysOfWeek><Monday/><Friday/>"
                "</DaysOfWeek></ScheduleByWeek></CalendarTrigger></Triggers>"));
    ASSERT_EQ(weekly.size(), 1u);
    EXPECT_EQ(weekly[0].TypeName, "weekly");
    EXPECT_EQ(weekly[0].DayOfWeek, (std::vector<int>{1, 5}));
    // WeeksInterval 2 becomes the every pair {-1,2}; Monday and Friday become 1 and 5.
    EXPECT_EQ(weekly[0].Weeks, (std::vector<int>{-1, 2}));
    EXPECT_EQ(weekly[0].Hours, std::vector<int>{8});
    EXPECT_EQ(weekly[0].Minutes, std::vector<int>{15});
    EXPECT_EQ(weekly[0].TaskName, "t");
    EXPECT_EQ(weekly[0].SCaption, "run.exe -a");

    auto monthly = Records(TaskXml(
        "<Triggers><CalendarTrigger><StartBoundary>2024-01-01T00:00:00</StartBoundary>"
        "<ScheduleByMonth><DaysOfMonth><Day>1</Day><Day>15</Day><Day>last</Day></DaysOfMonth>"
        "<Months><January/><July/></Months></ScheduleByMonth></CalendarTrigger></Triggers>"));
    ASSERT_EQ(monthly.size(), 1u);
    EXPECT_EQ(monthly[0].TypeName, "monthly");
    // "last" is stored as -2 after the numeric days.
    EXPECT_EQ(monthly[0].DaysOfMonth, (std::vector<int>{1, 15, -2}));
    EXPECT_EQ(monthly[0].MonthOfYear, (std::vector<int>{1, 7}));
    // A midnight start boundary adds no hour.
    EXPECT_TRUE(monthly[0].Hours.empty());

    auto timed = Records(
        TaskXml("<Triggers><TimeTrigger><StartBoundary>2024-01-01T09:05:00+02:00</StartBoundary>"
                "<Repetition><Interval>PT10M</Interval></Repetition></TimeTrigger>"
                "<LogonTrigger><Enabled>false</Enabled></LogonTrigger><BootTrigger/>"
                "<SessionStateChangeTrigger/></Triggers>"));
    // The disabled LogonTrigger gives no record, which leaves the time, boot and session-state
    // triggers.
    ASSERT_EQ(timed.size(), 3u);
    EXPECT_EQ(timed[0].Minutes, (std::vector<int>{-1, 10}));
    // The 09:05 start adds hour 9, but Minutes keeps only the every pair from PT10M.
    EXPECT_EQ(timed[0].Hours, std::vector<int>{9});
    EXPECT_TRUE(timed[1].AtStartUp);
    EXPECT_TRUE(timed[2].OtherTrigger);
    EXPECT_EQ(timed[2].OtherType, "SessionStateChangeTrigger");

    auto maintenance = Records(TaskXml("",
                                       "<MaintenanceSettings><Period>P1D</Period>"
                                       "</MaintenanceSettings>"));
    ASSERT_EQ(maintenance.size(), 1u);
    EXPECT_EQ(maintenance[0].Days, (std::vector<int>{-1, 1}));
    // The maintenance record has no trigger, so TriggerName stays empty.
    EXPECT_EQ(maintenance[0].TriggerName, "");

    // Only the lowercase "false" disables the task.
    EXPECT_TRUE(Records(TaskXml("<Triggers><BootTrigger/></Triggers>", "<Enabled>false</Enabled>"))
                    .empty());
    EXPECT_EQ(
        Records(TaskXml("<Triggers><BootTrigger/></Triggers>", "<Enabled>False</Enabled>")).size(),
        1u);
    EXPECT_TRUE(Records(TaskXml("")).empty());  // nothing schedules it
}

TEST(TaskParse, RefusesWhatIsNoTaskDefinition) {
    // Refused inputs are a bare wrapper, a non-numeric priority, a document type with an entity,
    // and an unclosed element.
    EXPECT_FALSE(types::Task::Parse("<Tasks/>").ok());
    EXPECT_FALSE(
        types::Task::Parse("<Task><Settings><Priority>x</Priority></Settings></Task>").ok());
    EXPECT_FALSE(types::Task::Parse("<!DOCTYPE t [<!ENTITY a \"b\">]><Task>&a;</Task>").ok());
    EXPECT_FALSE(types::Task::Parse("<Task><Actions>").ok());
    auto ok = types::Task::Parse(
        "<Task><Actions><Exec><Command>a &amp; &#x42;</Command>"
        "</Exec></Actions></Task>");
    ASSERT_TRUE(ok.ok());
    // Character and entity references in text are decoded.
    EXPECT_EQ(ok.value().Command, "a & B");
}

TEST(ReadTaskCsv, ReadsDescriptionsAcrossFolderSections) {
    std::vector<types::TaskCsv> rows;
    std::string csv = Capture(kCsv);
    ASSERT_FALSE(csv.empty());
    // Two copies of the capture joined by blank lines read as one listing, because blank rows are
    // skipped and the widths match.
    EXPECT_EQ(ReadTaskCsv(csv + "\r\n\r\n" + csv, rows), "ok");
    ASSERT_EQ(rows.size(), 6u);  // headers included
    EXPECT_EQ(rows[1].URI, "\\resticprofile backup\\self backup");
    EXPECT_EQ(rows[1].Description,
              "resticprofile backup for profile self in examples\\windows.yaml");

    rows.clear();
    std::string quoted =
        "\"HostName\",\"TaskName\",\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"Comment\"\n"
        "\"H\",\"\\t\",\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"say \"hi\" now\"\n"
        "\"short\",\"row\"\n";
    // The short last row fails the width check, but the two rows before it stay in the output.
    EXPECT_EQ(ReadTaskCsv(quoted, rows), "failed");
    ASSERT_EQ(rows.size(), 2u);
    // Requoting lets the inner quotes in the last field come through intact.
    EXPECT_EQ(rows[1].Description, "say \"hi\" now");
}

// A full listing holding the two real single-task captures, whose last lines
// lack their line breaks, so that the next name comment shares that line.
TEST(ScheduledTasks, ComeWithTheServices) {
    Harness h;
    Stage st;
    st.wmi["Win32_Service"] = {{{"Name", "Spooler"}, {"StartName", "LocalSystem"}}};
    std::string broken = TaskXml("<Triggers><BootTrigger/></Triggers>");
    // Cutting the definition in half makes it fail to parse, which is what makes the score
    // partial.
    broken.resize(broken.size() / 2);
    st.exec["ScheduledTasks"] = Listing({
        {"\\resticprofile backup\\test 9", Capture(kMondays)},
        {"\\Broken\\half", broken},
        {"\\A\\same", TaskXml("<Triggers><BootTrigger/></Triggers>")},
        {"\\B\\same", TaskXml("<Triggers><LogonTrigger/></Triggers>")},
        {"\\resticprofile backup\\twice", Capture(kTwice)},
        {"\\Off\\disabled",
         TaskXml("<Triggers><BootTrigger/></Triggers>", "<Enabled>false</Enabled>")},
    });
    st.exec["ScheduledTasksCsv"] = Capture(kCsv);
    h.connector->answer = [](const std::string&) {
        // Every connector query answers with this SID and user pair, which the principal lookup
        // turns into the record's user.
        return std::string("S-1-5-21-3622340250-3004114779-3108145013-1002|WIN-7060\\user");
    };
    auto& m = h.Load(st);
    auto out = m.CollectServices(true);
    // The WMI service comes first, and the schedule records follow it.
    ASSERT_GT(out.size(), 4u);
    EXPECT_EQ(out[0].ServiceName, "Spooler");
    const types::ServiceData& mondays = out[1];
    EXPECT_EQ(mondays.TaskName, "test 9");
    EXPECT_EQ(mondays.StartMode, "scheduled");
    EXPECT_EQ(mondays.Modifier, "");
    EXPECT_EQ(mondays.TypeName, "weekly");
    EXPECT_EQ(mondays.DayOfWeek, std::vector<int>{1});
    EXPECT_EQ(mondays.User, "WIN-7060\\user");
    EXPECT_EQ(mondays.CommandName, "echo");
    // Same-named tasks of two folders form one group.
    ASSERT_EQ(out[2].TaskName, "same");
    ASSERT_EQ(out[3].TaskName, "same");
    EXPECT_EQ(out[2].Modifier, "BootTrigger");
    EXPECT_EQ(out[3].Modifier, "LogonTrigger");
    size_t twice = 0;
    for (const auto& r : out) {
        EXPECT_NE(r.TaskName, "disabled");
        EXPECT_NE(r.TaskName, "half");
        if (r.TaskName == "twice") {
            twice++;
            EXPECT_EQ(r.Modifier, "CalendarTrigger");
        }
    }
    // All 48 records of the "twice" capture share one name, so they all get CalendarTrigger as
    // Modifier.
    EXPECT_EQ(twice, 48u);
    EXPECT_EQ(h.Score("schedules.list"), "partial");  // one task did not parse
}

TEST(ScheduledTasks, ASingleTaskListingIsNamedByItsUri) {
    std::vector<types::XMLTask> cut;
    // A single-task capture has no name comment, so Name stays empty and ScheduleRecords takes the
    // name from the task URI.
    ASSERT_TRUE(CutScheduleTasks(Capture(kMondays), cut));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].Name, "");
    auto task = types::Task::Parse(cut[0].XMLString);
    ASSERT_TRUE(task.ok()) << task.error().Text();
    win_tools::SidSet sids;
    auto records = ScheduleRecords(cut[0], task.value(), {}, sids);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].TaskName, "test 9");
    EXPECT_EQ(records[0].Minutes, std::vector<int>{4});
    // Resolving the one principal adds one entry to the SidSet.
    EXPECT_EQ(sids.size(), 1u);
    std::vector<types::XMLTask> none;
    // A listing of two lines or fewer is refused.
    EXPECT_FALSE(CutScheduleTasks("<Tasks>\r\n</Tasks>", none));
    // The captures end without a line break: a second one glued on is still
    // a task of its own, cut at its declaration.
    std::vector<types::XMLTask> two;
    // The second capture's XML declaration follows the first task directly, which closes the first
    // task and starts the second.
    ASSERT_TRUE(CutScheduleTasks(Capture(kMondays) + Capture(kTwice), two));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(types::Task::Parse(two[0].XMLString).ok());
    EXPECT_TRUE(types::Task::Parse(two[1].XMLString).ok());
}

}  // namespace
}  // namespace quillet::windows
