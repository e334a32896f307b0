/*
 * Checks CommonModule's application matching with gtest. A table covers prefix and word matching,
 * and the next tests cover how combineAddService merges records or keeps them apart and how
 * process lines become records. The rest fill a module's Services, Processes and RawProcesses by
 * hand and check what FindAndMarkServices and the spec searches pick from them.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/common/common_module.h"

namespace quillet::common {
namespace {

using types::ServiceData;

// Builds a ServiceData with only the fields these tests vary; user, PID and state default to
// blank, 0 and blank.
ServiceData Service(std::string name, std::string display, std::string path, std::string user = "",
                    int64_t pid = 0, std::string state = "") {
    ServiceData s;
    s.ServiceName = std::move(name);
    s.DisplayName = std::move(display);
    s.Path = std::move(path);
    s.User = std::move(user);
    s.PID = pid;
    s.State = std::move(state);
    return s;
}

TEST(CheckServiceMatch, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        bool byWords;
        bool want;
    };
    // The quoted path fails in whole-text mode because the lowercased text starts with a quote,
    // not with "c:\oracle"; the blank-only text has no word that "x" can prefix.
    const Case cases[] = {
        {"mongodb", "MongoDB", true, true},
        {"mongodb", "MongoDB Server (MongoDB)", true, true},
        {"sql server", "SQL Server (MSSQLSERVER)", true, false},  // a blank never matches a word
        {"tomcat", "Apache Tomcat 9.0 Tomcat9", true, true},
        {"tomcat9", "Apache Tomcat 9.0 Tomcat9", true, true},
        {"mysql", "c:\\program files\\mysql\\bin\\mysqld.exe", true, false},  // no backslash split
        {"mysqld", "bin/mysqld.exe", true, true},
        {"orcl", "it's,orcl", true, true},
        {"c:\\oracle", "C:\\Oracle\\bin\\tnslsnr.exe", false, true},
        {"c:\\oracle", "\"C:\\Oracle\\bin\\tnslsnr.exe\"", false, false},
        {"", "anything", true, false},
        {"x", "", false, false},
        {"x", "   ", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommonModule::checkServiceMatch(c.pattern, c.text, c.byWords), c.want)
            << c.pattern << " / " << c.text;
    }
}

TEST(CombineAddService, CompatibleEntriesMerge) {
    std::vector<std::shared_ptr<ServiceData>> list;
    list = CommonModule::combineAddService(
        list, std::make_shared<ServiceData>(Service("svc", "Svc", "", "u", 10, "Stopped")));
    list = CommonModule::combineAddService(
        list, std::make_shared<ServiceData>(Service("svc", "Svc", "", "u", 11)));
    // The two records differ only in PID, 10 against 11, which makes them incompatible.
    ASSERT_EQ(list.size(), 2u);  // different process ids stay apart
    auto later =
        std::make_shared<ServiceData>(Service("svc", "", "C:\\svc.exe", "u", 0, "Running"));
    later->CommandName = "svc.exe";
    // PID 0 and the blank display name fit both entries, but only list[0] takes the record, so
    // list[1] keeps an empty path.
    list = CommonModule::combineAddService(list, later);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Path, "C:\\svc.exe");
    EXPECT_EQ(list[0]->CommandName, "svc.exe");
    EXPECT_EQ(list[0]->State, "Running");  // Stopped gives way
    EXPECT_EQ(list[0]->PID, 10);
    EXPECT_EQ(list[1]->Path, "");
    // A Running state is never replaced.
    list = CommonModule::combineAddService(
        list, std::make_shared<ServiceData>(Service("svc", "Svc", "", "u", 10, "Stopped")));
    EXPECT_EQ(list[0]->State, "Running");
    // An empty display name is compatible with any.
    list = CommonModule::combineAddService(
        list, std::make_shared<ServiceData>(Service("other", "", "", "", 0)));
    // The blank display name, user and PID fit, but the service name "other" differs from "svc" in
    // both entries, so the record is appended.
    EXPECT_EQ(list.size(), 3u);
}

TEST(GetServiceFromProcess, Lines) {
    EXPECT_EQ(CommonModule::GetServiceFromProcess("root mongod"), nullptr);
    // A tab and a double blank both separate fields; everything after the PID becomes the service
    // name.
    auto s = CommonModule::GetServiceFromProcess("root\tmongod  412 /usr/bin/mongod --config x");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->User, "root");
    EXPECT_EQ(s->DisplayName, "mongod");
    EXPECT_EQ(s->PID, 412);
    EXPECT_EQ(s->ServiceName, "/usr/bin/mongod --config x");
    EXPECT_EQ(s->State, "Running");
    s = CommonModule::GetServiceFromProcess("root mongod abc");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->PID, 0);
    EXPECT_EQ(s->ServiceName, "mongod");
}

TEST(FindAndMarkServices, PathWordsProcessesAndRawLines) {
    CommonModule m;
    m.Services = {Service("MongoDB", "MongoDB Server (MongoDB)", "\"C:\\Mongo\\mongod.exe\""),
                  Service("OracleServiceORCL", "OracleServiceORCL",
                          "c:\\app\\oracle\\product\\bin\\oracle.exe ORCL"),
                  Service("Spooler", "Print Spooler", "C:\\Windows\\spoolsv.exe")};
    types::Process p;
    p.Command = "tnslsnr.exe";
    p.Caption = "tnslsnr.exe";
    p.ExecutablePath = "C:\\app\\oracle\\product\\bin\\TNSLSNR.EXE";
    p.PID = 99;
    p.Ruser = "SYSTEM";
    types::Process other;
    other.Command = "notepad.exe";
    other.ExecutablePath = "C:\\Windows\\notepad.exe";
    m.Processes = {p, other};
    m.RawProcesses = {"oracle oracleorcl 4242 ora_pmon_orcl", "x y"};

    // Lowercased, "c:\app\oracle" prefixes the Oracle service's path and the listener's executable
    // path; the MongoDB path starts with a quote and the raw line starts with "oracle", so neither
    // of those matches.
    auto byPath = m.FindAndMarkServices("C:\\App\\Oracle", {});
    ASSERT_EQ(byPath.size(), 2u);
    EXPECT_EQ(byPath[0]->ServiceName, "OracleServiceORCL");
    EXPECT_EQ(byPath[1]->DisplayName, "tnslsnr.exe");  // the process, as a service
    EXPECT_EQ(byPath[1]->PID, 99);
    EXPECT_EQ(byPath[1]->State, "Running");

    // "sql server" holds a blank and so never matches a word; "mongodb" prefixes words of the
    // MongoDB service only.
    auto byWord = m.FindAndMarkServices("", {"mongodb", "sql server"});
    ASSERT_EQ(byWord.size(), 1u);
    EXPECT_EQ(byWord[0]->ServiceName, "MongoDB");

    // Only the raw line has a word starting with "oracleorcl"; "oracleserviceorcl" does not start
    // with it.
    auto raw = m.FindAndMarkServices("", {"oracleorcl"});
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0]->PID, 4242);

    EXPECT_TRUE(m.FindAndMarkServices("", {}).empty());
    // The results are copies: changing them leaves the module's lists alone.
    byWord[0]->State = "changed";
    EXPECT_EQ(m.Services[0].State, "");
}

TEST(FindAndMarkServices, RecordMatchingTwiceIsMergedOnce) {
    CommonModule m;
    m.Services = {Service("MSSQLSERVER", "SQL Server (MSSQLSERVER)", "C:\\sql\\sqlservr.exe")};
    // Path and names both match, but they are joined by || for each service, so the service goes
    // through combineAddService once.
    auto found = m.FindAndMarkServices("c:\\sql", {"mssql", "sqlserver"});
    EXPECT_EQ(found.size(), 1u);
}

TEST(GetServiceFromSpecs, SubstringInNameThenDisplayName) {
    std::vector<std::shared_ptr<ServiceData>> list = {
        std::make_shared<ServiceData>(Service("OracleServiceORCL", "Oracle ORCL", "")),
        std::make_shared<ServiceData>(Service("", "my OracleService", "")),
        std::make_shared<ServiceData>(Service("oracleservice", "x", ""))};  // case-sensitive
    // The third entry is lower case and the search is case-sensitive, so two of the three match.
    auto found = CommonModule::GetServiceFromSpecs(list, "OracleService");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].FullCommand(), "OracleServiceORCL");
    EXPECT_EQ(found[0].specIndex, 0);
    EXPECT_EQ(found[1].FullCommand(), "my OracleService");
    // The second entry has no service name, so its display name is searched, where the text starts
    // at byte 3.
    EXPECT_EQ(found[1].specIndex, 3);

    std::string command = "kept";
    int64_t index = 7;
    EXPECT_EQ(CommonModule::GetServiceFromSpec({}, "OracleService", command, index), nullptr);
    EXPECT_EQ(command, "kept");
    EXPECT_EQ(index, 7);
    // The last match is returned, so list[1] and its offset 3 win over list[0].
    EXPECT_EQ(CommonModule::GetServiceFromSpec(list, "OracleService", command, index), list[1]);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(CommonModule::GetServiceFromSpecServiceProc(nullptr, "x").second, -1);
}

}  // namespace
}  // namespace quillet::common
