/*
 * Checks recording file names, the time-out table and the masking of run log text. The masking
 * case builds settings with a database credential and a task password that holds a quote and a
 * '<'. It adds a target password and two commands. Then it checks that the commands JSON, an
 * output JSON and a plain error text show none of the secrets in any form, while keeping the
 * non-secret text.
 */
#include "pkg/agent-types/types/command_command.h"

#include <gtest/gtest.h>

#include <string>

#include "pkg/agent-types/settings/settings.h"

namespace quillet::types {
namespace {

TEST(CommandCommand, RecordingFileNames) {
    EXPECT_EQ(makeFileName("exec__Services__sc query"), "exec_Services_sc_query");
    EXPECT_EQ(makeFileName("wmi__k__$FormatEnumerationLimit=-1;Get-X | Out-String -Width 4096"),
              "wmi_k_Get_X");
    EXPECT_EQ(makeFileName("__a__"), "a");
    std::string longText(300, 'a');
    std::string name = makeFileName(longText);
    // 300 letters pass the 256-character bound, so the name is a 32-character digest plus ".cmd".
    EXPECT_EQ(name.size(), 36u);
    EXPECT_EQ(name.substr(32), ".cmd");
}

TEST(CommandCommand, RunTimeOuts) {
    struct Case {
        bool legacy, first, longRun;
        size_t count;
        int seconds;
    } cases[] = {
        {false, true, true, 10, 15},  {true, true, false, 1, 180},  {true, false, false, 6, 3600},
        {true, false, false, 5, 600}, {true, false, true, 5, 3600},
    };
    // The first row shows that a non-legacy run ignores first, longRun and count. The last row
    // shows that longRun alone lifts a legacy run with 5 commands to 3600.
    for (const Case& c : cases) {
        EXPECT_EQ(RunTimeoutSeconds(c.legacy, c.first, c.longRun, c.count), c.seconds);
    }
}

TEST(CommandCommand, RunLogMasksSecretsOfCommandsOutputAndError) {
    settings::Settings st;
    settings::VServerCredential db;
    db.Password = "dbSecret";
    st.VServerTask.DBCredentials.push_back(db);
    st.VServerTask.Password = "p\"q<";
    ZWPTarget target;
    target.password = "targetPw";
    zwp::NetCommand sql;
    sql.Type = "mssql_query_exec";
    sql.ConnectionString = "Server=db1;Database=;User Id=sa;Password=notConfigured;encrypt=true;";
    sql.Command = "EXEC x 'dbSecret', 'p\"q<'";
    zwp::NetCommand exec;
    exec.Type = "exec";
    exec.Command = "net use \\\\h /user:u targetPw";
    const std::string json = zwp::EncodeCommands({sql, exec});
    ASSERT_NE(json.find("p\\\"q\\u003c"), std::string::npos) << json;

    struct Case {
        std::string text;
        bool json;
    } cases[] = {
        {json, true},
        {R"([{"Type":"exec","Data":"login targetPw ok, Password=dbSecret"}])", true},
        {"login failed for targetPw with p\"q<", false},
    };
    for (const Case& c : cases) {
        const std::string shown = MaskRunLogText(st, target, c.text, c.json);
        // notConfigured must vanish although no setting holds it, because it is the Password value
        // of a connection string in the commands.
        for (const char* secret : {"dbSecret", "targetPw", "notConfigured", "p\\\"q", "p\"q<"}) {
            EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in " << shown;
        }
        EXPECT_NE(shown.find("<secret>"), std::string::npos) << shown;
    }
    // Only secrets are replaced, so the rest of the connection string stays readable.
    EXPECT_NE(MaskRunLogText(st, target, json, true).find("Server=db1"), std::string::npos);
}

}  // namespace
}  // namespace quillet::types
