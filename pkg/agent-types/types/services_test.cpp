/*
 * Checks ServiceData and Process::ToService through the outcomes the tests expect. BuildCronString
 * turns integer lists into cron field text. Test reports a task only when it has both something to
 * name it and a trigger or schedule. json::Encode chooses the service name, caption, user and
 * domain from fallbacks, and writes members in a fixed order. ToService copies a process into a
 * ServiceData.
 */
#include "pkg/agent-types/types/services.h"

#include <gtest/gtest.h>

#include "pkg/agent-types/types/process.h"

namespace quillet::types {
namespace {

// Expected forms: -1 starts a step, written "*", and the value after it becomes "/step"; -2 is
// written "last"; other values are joined with commas; an empty list gives empty text. For
// example, {1, 15, -2} gives "1,15,last".
TEST(BuildCronString, Forms) {
    struct Case {
        std::vector<int> in;
        std::string out;
    } cases[] = {
        {{-1, 15}, "*/15"},
        {{-1}, "*"},
        {{-1, 5, 9}, "*/5"},  // values after the step
                              // are not written
        {{1, 15, -2}, "1,15,last"},
        {{-2}, "last"},
        {{0}, "0"},
        {{}, ""},
    };
    // One default-constructed object serves every case, so the result is expected to depend only
    // on the list passed in.
    ServiceData s;
    for (const auto& c : cases) EXPECT_EQ(s.BuildCronString(c.in), c.out);
}

// Test needs both halves: a name source (TaskName, CommandName or Modifier) and at least one
// trigger flag or schedule list. Either half alone gives false.
TEST(ServiceDataTest, ReportsTasksWithATriggerOrSchedule) {
    ServiceData named;
    named.TaskName = "Backup";
    EXPECT_FALSE(named.Test());  // a name but no trigger and no schedule

    ServiceData anonymous;
    anonymous.AtLogon = true;
    EXPECT_FALSE(anonymous.Test());  // neither a name nor a command

    ServiceData command;
    command.CommandName = "run.exe";
    // A schedule list counts like a trigger flag: one day of month is enough to report the
    // command.
    command.DaysOfMonth = {1};
    EXPECT_TRUE(command.Test());

    ServiceData modifierOnly;
    modifierOnly.Modifier = "Trigger 2";  // the task name becomes " (Trigger 2)"
    modifierOnly.IdleTime = true;
    EXPECT_TRUE(modifierOnly.Test());

    // Member pointers let one loop show that each of the six trigger flags, set alone, turns the
    // named but idle task into a reported one.
    for (auto set :
         {&ServiceData::AtReboot, &ServiceData::AtLogon, &ServiceData::AtStartUp,
          &ServiceData::EventBased, &ServiceData::IdleTime, &ServiceData::OtherTrigger}) {
        // A fresh copy for each flag keeps earlier flags from leaking into later checks.
        ServiceData t = named;
        t.*set = true;
        EXPECT_TRUE(t.Test());
    }
}

// With no ServiceName or SCaption, the name "TaskName (Modifier)" is used for both service_name
// and caption, and empty members are left out of the object.
TEST(ServiceDataEncoder, TaskNameFeedsServiceNameAndCaption) {
    ServiceData s;
    s.TaskName = "Backup";
    s.Modifier = "Trigger 2";
    s.StartMode = "scheduled";
    EXPECT_EQ(json::Encode(s),
              "{\"service_name\":\"Backup (Trigger 2)\",\"startmode\":\"scheduled\","
              "\"caption\":\"Backup (Trigger 2)\"}");

    ServiceData colon;
    colon.TaskName = " Sync: ";
    // Only a trailing ":" goes; here the blank follows it, so it stays.
    EXPECT_EQ(json::Encode(colon), R"({"service_name":"Sync:","caption":"Sync:"})");
    // Without a trailing blank, the final colon is stripped before the name is written.
    colon.TaskName = "Sync:";
    EXPECT_EQ(json::Encode(colon), R"({"service_name":"Sync","caption":"Sync"})");
}

// When TaskName is empty, the service name comes from CommandName, minus a trailing colon, and
// otherwise from the caption. SCaption is always written as the caption.
TEST(ServiceDataEncoder, ServiceNameFallsBackToCommandThenCaption) {
    ServiceData cmd;
    cmd.CommandName = "C:\\tools\\run.exe:";
    cmd.SCaption = "caption text";
    EXPECT_EQ(json::Encode(cmd),
              R"({"service_name":"C:\\tools\\run.exe","caption":"caption text"})");

    ServiceData caption;
    // The colon survives because blanks follow it; the blanks are trimmed afterwards, from both
    // service_name and caption.
    caption.SCaption = "  only caption:  ";
    EXPECT_EQ(json::Encode(caption),
              R"({"service_name":"only caption:","caption":"only caption:"})");

    // A set ServiceName wins over TaskName and is only trimmed.
    ServiceData own;
    own.ServiceName = " Spooler ";
    own.TaskName = "ignored";
    own.SCaption = "Print Spooler";
    EXPECT_EQ(json::Encode(own), R"({"service_name":"Spooler","caption":"Print Spooler"})");
}

// User is split at backslashes: the first part becomes the domain and the second the user. A third
// part is dropped. Text with no backslash is written whole with no domain.
TEST(ServiceDataEncoder, UserAndDomain) {
    ServiceData s;
    s.ServiceName = "x";
    s.User = "CORP\\svc";
    EXPECT_EQ(json::Encode(s), R"({"service_name":"x","user":"svc","domain":"CORP"})");
    s.User = "CORP\\svc\\extra";
    EXPECT_EQ(json::Encode(s), R"({"service_name":"x","user":"svc","domain":"CORP"})");
    s.User = "LocalSystem";
    EXPECT_EQ(json::Encode(s), R"({"service_name":"x","user":"LocalSystem"})");
    // With User empty, SUser and SDomain are written as they stand.
    s.User = "";
    s.SUser = "as-written";
    s.SDomain = "dom";
    EXPECT_EQ(json::Encode(s), R"({"service_name":"x","user":"as-written","domain":"dom"})");
}

TEST(ServiceDataEncoder, ScheduledTaskMembersInOrder) {
    ServiceData s;
    s.TaskName = "Nightly";
    s.StartMode = "scheduled";
    s.SCaption = "run.exe /q";
    s.Description = "desc";
    s.Arguments = "/q";
    s.Status = "Ready";
    // 23:30 at UTC-5 is 04:30 UTC on the 16th, yet "2023-10-15" is expected, so the date is taken
    // in the time's own zone.
    s.InstallDate = Time::FromCivil(2023, 10, 15, 23, 30, 0, 0, -5 * 3600);
    s.AtReboot = s.AtLogon = s.AtStartUp = s.EventBased = s.OtherTrigger = s.IdleTime = true;
    s.OtherType = "SessionStateChangeTrigger";
    s.Minutes = {-1, 15};
    s.Hours = {2};
    s.Days = {-1, 3};
    s.Weeks = {1, 3};
    s.DaysOfMonth = {1, -2};
    s.MonthOfYear = {1, 6, 12};
    s.DayOfWeek = {0, 6};
    s.User = "CORP\\svc";
    s.State = "Running";
    s.DisplayName = "Nightly job";
    s.Instance = "inst";
    s.Path = "c:\\run.exe";
    s.Software = "Tool";
    s.PID = 42;            // not a member of the written object
    s.TypeName = "daily";  // likewise
    EXPECT_EQ(json::Encode(s),
              R"({"service_name":"Nightly","startmode":"scheduled","caption":"run.exe /q",)"
              R"("sched_description":"desc","arguments":"/q","status":"Ready",)"
              R"("install_date":"2023-10-15","at_reboot":"yes","at_logon":"yes",)"
              R"("at_startup":"yes","event_based":"yes","other_trigger":"yes",)"
              R"("other_type":"SessionStateChangeTrigger","idle_time":"yes",)"
              R"("minutes":"*/15","hours":"2","days":"*/3","weeks":"1,3",)"
              R"("day_of_month":"1,last","month_of_year":"1,6,12","day_of_week":"0,6",)"
              R"("user":"svc","domain":"CORP","state":"Running",)"
              R"("service_display_name":"Nightly job","instance":"inst",)"
              R"("service_path":"c:\\run.exe","software":"Tool"})");
}

// The S-prefixed text members are written where nothing is derived from the typed members. A
// default ServiceData encodes as an empty object.
TEST(ServiceDataEncoder, WrittenTextsStandInWhereNothingIsDerived) {
    ServiceData s;
    s.ServiceName = "x";
    s.SInstall = "2020-01-01";
    s.SAtLogon = "maybe";
    s.SMinutes = "5";
    EXPECT_EQ(json::Encode(s),
              R"({"service_name":"x","install_date":"2020-01-01","at_logon":"maybe",)"
              R"("minutes":"5"})");
    EXPECT_EQ(json::Encode(ServiceData{}), "{}");
}

// Expected copy: Cmd fills both ServiceName and CommandName, Ruser goes to User without splitting,
// State is fixed at "Running", and Caption does not reach SCaption.
TEST(ToService, CopiesTheProcess) {
    Process p;
    p.Ruser = "CORP\\app";
    p.Command = "java.exe:";
    p.PID = 4711;
    p.Cmd = "java -jar app.jar";
    p.Caption = "java.exe";
    p.ExecutablePath = "C:\\java\\bin\\java.exe";
    auto s = p.ToService();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->DisplayName, "java.exe");
    EXPECT_EQ(s->User, "CORP\\app");
    EXPECT_EQ(s->PID, 4711);
    EXPECT_EQ(s->ServiceName, "java -jar app.jar");
    EXPECT_EQ(s->CommandName, "java -jar app.jar");
    EXPECT_EQ(s->State, "Running");
    EXPECT_EQ(s->Path, "C:\\java\\bin\\java.exe");
    EXPECT_TRUE(s->SCaption.empty());
    EXPECT_TRUE(s->TaskName.empty());

    // Changing only Command changes DisplayName, so DisplayName comes from Command after trimming;
    // with "java.exe:" above, the trailing colon was dropped as well.
    p.Command = "  svc  ";
    EXPECT_EQ(p.ToService()->DisplayName, "svc");
}

}  // namespace
}  // namespace quillet::types
