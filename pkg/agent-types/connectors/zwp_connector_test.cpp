/*
 * Tests of ZWPConnector run against a fake runner that stands in for the discovery service. The
 * fixture gives the connector settings, a remote host and the shared runner. Each test queues
 * answers or failures on the runner and calls the connector. It then checks what the runner
 * recorded (the target and the request records) along with the connector's counters, caches and
 * callbacks. The cases cover batches, failed batches, cmd quoting, direct reads of every kind and
 * both forms of a SQL answer.
 */
#include "pkg/agent-types/connectors/zwp_connector.h"

#include <gtest/gtest.h>

#include "pkg/agent-types/connectors/fake_zwp_runner_test.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/ostypes.h"

namespace quillet::connectors {
namespace {

using testing::FakeZWPRunner;
using windata::Request;

// Builds one service result; Command is derived from the key, so key "os" gives "cmd of os". The
// tests pass an error text only for a result meant to fail.
zwp::NetRunResult Res(const char* type, const char* key, const char* data, const char* error = "") {
    zwp::NetRunResult r;
    r.Type = type;
    r.Key = key;
    r.Command = "cmd of " + std::string(key);
    r.Data = data;
    r.Error = error;
    return r;
}

class ZWPConnectorTest : public ::testing::Test {
  protected:
    // Test 172 checks each of these: RemoteCollectorZWP becomes the target's zwpId, and ShareSpec
    // is copied onto every exec record.
    void SetUp() override {
        settings_.VServerTask.RemoteCollectorZWP = "zwp-7";
        settings_.VServerTask.ShareSpec = "ADMIN$";
        settings_.AccessSettings.UseServiceAccount = true;
        conn_.Settings = &settings_;
        conn_.RemoteHostAddress = "10.1.2.3";
        conn_.RemoteHostUsername = "svc";
        conn_.RemoteHostPassword = "pw";
        conn_.cmdRunner = runner_;
    }
    settings::Settings settings_;
    // Shared with the connector so that the test can read each recorded call. Queued answers and
    // failures are used in the order of the calls, as the test at 342 relies on.
    std::shared_ptr<FakeZWPRunner> runner_ = std::make_shared<FakeZWPRunner>();
    ZWPConnector conn_;
};

// An empty want means the line is refused. Without a header, an empty method or "get" in any case
// gives the DownloadString form, which the quote flag does not change. A header or POST gives the
// Invoke-WebRequest form, which the flag wraps in double quotes. Single quotes are doubled ("it's"
// becomes "it''s"). A double quote or CR/LF in the URL or method is refused.
TEST(WebPsCommandTest, LinesByMethodHeaderAndQuoting) {
    utils::SimpleHeader auth{"Auth", "it's"};
    struct Case {
        const char* url;
        const char* method;
        const utils::SimpleHeader* header;
        bool quote;
        const char* want;  // empty: refused
    } cases[] = {
        {"http://h/a", "", nullptr, true,
         "(new-object Net.WebClient).DownloadString('http://h/a')"},
        {"http://h/a", "get", nullptr, true,
         "(new-object Net.WebClient).DownloadString('http://h/a')"},
        {"http://h/it's", "GET", nullptr, false,
         "(new-object Net.WebClient).DownloadString('http://h/it''s')"},
        {"http://h/a", "POST", &auth, true,
         "\"$response = Invoke-WebRequest -Uri 'http://h/a'  -Method 'POST'  -Headers @{'Auth' = "
         "'it''s'}  -TimeoutSec 5 -UseBasicParsing; $response.Content\""},
        {"http://h/a", "", &auth, false,
         "$response = Invoke-WebRequest -Uri 'http://h/a'  -Headers @{'Auth' = 'it''s'}  "
         "-TimeoutSec 5 -UseBasicParsing; $response.Content"},
        {"http://h/\"a", "", nullptr, true, ""},
        {"http://h/a\r\nb", "POST", nullptr, true, ""},
        {"http://h/a", "PO\"ST", nullptr, true, ""},
    };
    for (const Case& c : cases) {
        auto line = nonixConnector::getWebPsCommand(c.url, c.method, c.header, c.quote);
        // Tests for an empty want string.
        if (*c.want) {
            ASSERT_TRUE(line.ok()) << c.url << " " << line.error().Text();
            EXPECT_EQ(line.value(), c.want);
        } else {
            EXPECT_FALSE(line.ok()) << c.url;
        }
    }
}

TEST_F(ZWPConnectorTest, BatchSendsOneCallAndStoresResultsByKey) {
    auto q = std::make_shared<windata::WMIQuery>();
    q->Key = "os";
    q->Table = "Win32_OperatingSystem";
    q->Columns = {"Caption"};
    auto r = std::make_shared<windata::RegistryRequest>();
    r->Key = "reg";
    r->Command = "HKLM\\SOFTWARE\\X";
    r->LinkedIgnore = "li";
    auto e = std::make_shared<windata::WinExec>();
    e->Key = "ver";
    e->Command = "cmd";
    e->Args = {platform::CmdArg::Literal("/c"), platform::CmdArg::Literal("ver")};
    e->NonSystem = true;
    // Four results for three requests: the "other" result with the unknown key "zzz" must be
    // skipped. The exec result carries an error text.
    runner_->Answer(
        {Res("wmi", "os", R"([{"Caption":"Windows","Build":19045}])"),
         Res("exec", "ver", "", "100% broken"),
         Res("registry", "reg", R"({"Name":"X","Properties":{"a":"1"},"Children":[{"Name":"Y"}]})"),
         Res("other", "zzz", "\"ignored\"")});
    // False because the runner did not fail; a bad item does not make the batch fatal.
    EXPECT_FALSE(conn_.FillCacheForCommands({q, r, e}, true));

    ASSERT_EQ(runner_->calls.size(), 1u);
    const auto& call = runner_->calls[0];
    EXPECT_TRUE(call.target.longRun);
    EXPECT_EQ(call.target.zwpId, "zwp-7");
    EXPECT_EQ(call.target.address, "10.1.2.3");
    EXPECT_EQ(call.target.password, "pw");
    EXPECT_TRUE(call.target.useServiceAccount);
    ASSERT_EQ(call.commands.size(), 3u);
    EXPECT_EQ(call.commands[0].Type, "wmi");
    EXPECT_EQ(call.commands[0].Key, "os");
    // Built from Table alone; Columns does not reach the text, and the trailing space is part of
    // the expected record.
    EXPECT_EQ(call.commands[0].Command, "select * from Win32_OperatingSystem ");
    EXPECT_EQ(call.commands[1].Type, "registry");
    EXPECT_EQ(call.commands[1].LinkedIgnore, "li");
    EXPECT_EQ(call.commands[2].Type, "exec");
    // The command and its literal arguments are joined by single spaces.
    EXPECT_EQ(call.commands[2].Command, "cmd /c ver");
    EXPECT_EQ(call.commands[2].ShareSpec, "ADMIN$");
    // NonSystem set on the request clears SystemCommand on the record.
    EXPECT_FALSE(call.commands[2].SystemCommand);

    // totalCmds counts requests, not results, so the extra "zzz" result adds nothing.
    EXPECT_EQ(conn_.totalCmds, 3);
    EXPECT_EQ(conn_.totalCmdErrors, 1);  // three items, two good results
    std::string caption;
    EXPECT_EQ(conn_.CachedWMIData("os", false,
                                  [&](const windata::WMIRows& rows) {
                                      // WMI values come back as strings. Numbers use six
                                      // significant digits, so 19045 stays "19045" while 1234567
                                      // becomes "1.234567e+06" (see 301).
                                      caption =
                                          rows.at(0).at("Caption") + "/" + rows.at(0).at("Build");
                                      return types::DiscoveryScoreOK;
                                  }),
              types::DiscoveryScoreOK);
    EXPECT_EQ(caption, "Windows/19045");
    // The service's error text is cached verbatim, '%' included.
    EXPECT_EQ(conn_.CachedExec.Get("ver").err.Text(), "100% broken");
    auto tree = conn_.CachedRegistry.Get("reg");
    ASSERT_FALSE(tree.err);
    EXPECT_EQ((*tree.value)->Properties.at("a"), "1");
    EXPECT_EQ((*tree.value)->Children.at(0).Name, "Y");
}

TEST_F(ZWPConnectorTest, FailedBatchCountsEveryItemAndGivesTheFatalFlag) {
    auto e1 = std::make_shared<windata::WinExec>();
    e1->Key = "a";
    auto e2 = std::make_shared<windata::WinExec>();
    e2->Key = "b";
    // The second argument marks the failure fatal, and FillCacheForCommands passes that flag back.
    runner_->Fail("service gone", true);
    EXPECT_TRUE(conn_.FillCacheForCommands({e1, e2}, false));
    // Both items are counted as errors, because a failed call leaves no result for either.
    EXPECT_EQ(conn_.totalCmdErrors, 2);
    EXPECT_EQ(conn_.LastError.Text(), "service gone");
    // Reading the cache gives Failed for a key whose batch failed, and the callback is not
    // reached.
    EXPECT_EQ(conn_.CachedExecData("a", false,
                                   [](const std::string&) { return types::DiscoveryScoreOK; }),
              types::DiscoveryScoreFailed);

    runner_->Fail("busy", false);
    // A non-fatal failure gives false.
    EXPECT_FALSE(conn_.FillCacheForCommands({e1}, false));
    // A repeated key is refused before anything is sent.
    EXPECT_TRUE(conn_.FillCacheForCommands({e1, e1}, false));
    // Only the first two batches reached the runner; the duplicate-key batch was stopped before
    // sending.
    EXPECT_EQ(runner_->calls.size(), 2u);
}

// A file name read from the machine reaches the service's cmd quoted; one
// that quotes cannot hold is never sent, in a batch or alone.
TEST_F(ZWPConnectorTest, MachineValuesAreQuotedOrRefused) {
    using platform::CmdArg;
    auto good = std::make_shared<windata::WinExec>();
    good->Key = "good";
    good->Command = "cd";
    // Value arguments are wrapped in double quotes and literals pass as they are, so the '&'
    // inside "a&del x.conf" stays data while the literal '&' chains commands.
    good->Args = {CmdArg::Literal("/d"), CmdArg::Value("C:\\app"), CmdArg::Literal("&"),
                  CmdArg::Literal("type"), CmdArg::Value("a&del x.conf")};
    auto bad = std::make_shared<windata::WinExec>();
    bad->Key = "bad";
    bad->Command = "type";
    // A value holding a double quote cannot be quoted for cmd, so this request is refused.
    bad->Args = {CmdArg::Value("x\" & del \"y")};
    runner_->Answer({Res("exec", "good", "\"text\"")});
    EXPECT_FALSE(conn_.FillCacheForCommands({good, bad}, false));
    ASSERT_EQ(runner_->calls.size(), 1u);
    // Only the good request is sent. The refused one is still counted in totalCmds and
    // totalCmdErrors, and its refusal is cached.
    ASSERT_EQ(runner_->calls[0].commands.size(), 1u);
    EXPECT_EQ(runner_->calls[0].commands[0].Command, "cd /d \"C:\\app\" & type \"a&del x.conf\"");
    EXPECT_EQ(conn_.totalCmds, 2);
    EXPECT_EQ(conn_.totalCmdErrors, 1);
    EXPECT_NE(conn_.CachedExec.Get("bad").err.Text().find("double quote"), std::string::npos);
    EXPECT_EQ(conn_.CachedExecData("bad", false,
                                   [](const std::string&) { return types::DiscoveryScoreOK; }),
              types::DiscoveryScoreFailed);

    windata::WinExec percent;
    percent.Command = "dir";
    // A '%' in a value is refused as well, here in a direct read. No call is made and the callback
    // never runs.
    percent.Args = {CmdArg::Value("%USERPROFILE%")};
    bool called = false;
    EXPECT_EQ(conn_.GetExecData(percent, false,
                                [&](const std::string&) {
                                    called = true;
                                    return types::DiscoveryScoreOK;
                                }),
              types::DiscoveryScoreFailed);
    EXPECT_FALSE(called);
    EXPECT_EQ(runner_->calls.size(), 1u);
}

TEST_F(ZWPConnectorTest, DirectReadsOfEveryKind) {
    // WMI: rows through the row flattener.
    runner_->Answer({Res("wmi", "", R"([{"Name":"svc","Count":1234567}])")});
    windata::WMIQuery q;
    q.Key = "ignored";
    // WQLQuery is sent as the query text.
    q.WQLQuery = "select Name from Win32_Service";
    std::string got;
    EXPECT_EQ(conn_.GetWMIData(q, false,
                               [&](const windata::WMIRows& rows) {
                                   got = rows.at(0).at("Count");
                                   return types::DiscoveryScoreOK;
                               }),
              types::DiscoveryScoreOK);
    EXPECT_EQ(got, "1.234567e+06");
    // The query's Key is dropped for a direct call, and direct calls run with longRun off.
    EXPECT_EQ(runner_->calls.back().commands.at(0).Key, "");  // no key outside a batch
    EXPECT_FALSE(runner_->calls.back().target.longRun);

    // Registry: the paths are filled from the request's path.
    runner_->Answer({Res("registry", "", R"({"Name":"Run","Children":[{"Name":"A",
        "Children":[{"Name":"B"}]}]})")});
    windata::RegistryRequest r;
    r.Command = "HKLM\\Run";
    std::string deep;
    conn_.GetRegistryData(r, false, [&](const windata::NetRegistryData& t) {
        deep = t.Path + "|" + t.Children.at(0).Children.at(0).Path;
        return types::DiscoveryScoreOK;
    });
    EXPECT_EQ(deep, "HKLM\\Run|HKLM\\Run\\A\\B");

    // PowerShell: the program under the system directory, output trimmed.
    runner_->Answer({Res("exec", "", "\"  out\\r\\n\"")});
    EXPECT_EQ(conn_.GetPowerShellData("Get-Date", false,
                                      [&](const std::string& text) {
                                          got = text;
                                          return types::DiscoveryScoreOK;
                                      }),
              types::DiscoveryScoreOK);
    EXPECT_EQ(got, "out");
    // The program path is relative and SystemCommand is set, so the service resolves it under the
    // system directory.
    EXPECT_EQ(runner_->calls.back().commands.at(0).Command,
              "WindowsPowerShell\\v1.0\\powershell.exe -Command Get-Date");
    EXPECT_TRUE(runner_->calls.back().commands.at(0).SystemCommand);

    // URL read: the Invoke-WebRequest line between double quotes.
    runner_->Answer({Res("exec", "", "\"body\"")});
    conn_.GetUrlData("http://h/x", "POST", nullptr, false,
                     [](const std::string&) { return types::DiscoveryScoreOK; });
    EXPECT_EQ(runner_->calls.back().commands.at(0).Command,
              "WindowsPowerShell\\v1.0\\powershell.exe -Command \"$response = Invoke-WebRequest "
              "-Uri 'http://h/x'  -Method 'POST'   -TimeoutSec 5 -UseBasicParsing; "
              "$response.Content\"");
    // Four direct reads, each counted once with no errors.
    EXPECT_EQ(conn_.totalCmds, 4);
    EXPECT_EQ(conn_.totalCmdErrors, 0);
}

TEST_F(ZWPConnectorTest, DirectReadFailuresFollowTheFailureRule) {
    auto never = [](const windata::WMIRows&) { return types::DiscoveryScoreOK; };
    windata::WMIQuery q;
    q.Table = "Win32_X";
    // Queued in call order. An empty result list gives Failed. An "[Invalid namespace]" error
    // gives Nop and counts as not found rather than as an error. Data that is not a list gives
    // Failed, and a runner failure gives Failed.
    runner_->Answer({});  // an empty result list
    runner_->Answer({Res("wmi", "", "", "[Invalid namespace] x")});
    runner_->Answer({Res("wmi", "", "{\"not\":\"a list\"}")});
    runner_->Fail("down", false);
    EXPECT_EQ(conn_.GetWMIData(q, false, never), types::DiscoveryScoreFailed);
    EXPECT_EQ(conn_.GetWMIData(q, false, never), types::DiscoveryScoreNop);
    EXPECT_EQ(conn_.GetWMIData(q, false, never), types::DiscoveryScoreFailed);
    EXPECT_EQ(conn_.GetWMIData(q, false, never), types::DiscoveryScoreFailed);
    EXPECT_EQ(conn_.totalCmds, 4);
    EXPECT_EQ(conn_.totalCmdErrors, 3);
    EXPECT_EQ(conn_.totalCmdNotFound, 1);

    // A URL the line cannot carry is refused without a call.
    size_t calls = runner_->calls.size();
    EXPECT_EQ(conn_.GetUrlData("http://h/\"x", "", nullptr, false,
                               [](const std::string&) { return types::DiscoveryScoreOK; }),
              types::DiscoveryScoreFailed);
    EXPECT_EQ(runner_->calls.size(), calls);
}

TEST_F(ZWPConnectorTest, SqlRowsInBothAnswerForms) {
    struct Case {
        const char* data;
        size_t rows;
        bool ok;
    } cases[] = {
        {R"(["[{\"a\":\"x\",\"n\":1.5}]", "not json", "[{\"a\":null},{\"a\":true}]"])", 3, true},
        {R"([{"a":"x","l":[1,2]},{"a":"y"}])", 2, true},
        {R"({"a":1})", 0, false},
        {"[1,2]", 0, false},
    };
    for (const Case& c : cases) {
        runner_->Answer({Res("mssql_query_exec", "", c.data)});
        auto rows = conn_.RunMSSQLQuery("Server=db;Password=p;", "SELECT 1");
        EXPECT_EQ(rows.ok(), c.ok) << c.data;
        EXPECT_EQ(rows.value().size(), c.rows) << c.data;
        const auto& sent = runner_->calls.back();
        // SQL calls always run with longRun on. The connection string and the query travel in
        // separate fields of the record.
        EXPECT_TRUE(sent.target.longRun);
        EXPECT_EQ(sent.commands.at(0).Type, "mssql_query_exec");
        EXPECT_EQ(sent.commands.at(0).ConnectionString, "Server=db;Password=p;");
        EXPECT_EQ(sent.commands.at(0).Command, "SELECT 1");
    }
    // Values keep their JSON kinds: a number is read back as double, a text as string and false as
    // bool.
    runner_->Answer({Res("mssql_query_exec", "", R"(["[{\"n\":2,\"s\":\"t\",\"b\":false}]"])")});
    auto rows = conn_.RunMSSQLQuery("", "q");
    ASSERT_EQ(rows.value().size(), 1u);
    EXPECT_EQ(std::any_cast<double>(rows.value()[0].at("n")), 2.0);
    EXPECT_EQ(std::any_cast<std::string>(rows.value()[0].at("s")), "t");
    EXPECT_FALSE(std::any_cast<bool>(rows.value()[0].at("b")));

    runner_->Answer({Res("mssql_query_exec", "", "", "Login failed")});
    // The result's error text is returned as it stands.
    EXPECT_EQ(conn_.RunMSSQLQuery("", "q").error().Text(), "Login failed");
    runner_->Answer({});
    // An empty answer gets this fixed error text.
    EXPECT_EQ(conn_.RunMSSQLQuery("", "q").error().Text(), "Invalid results structure");
}

}  // namespace
}  // namespace quillet::connectors
