// The method path of the local connector under the WMI time-out: it runs on
// the engine's worker like the queries, so a method call that does not end
// in time is given up at the deadline, logged with its query and counted,
// while the worker goes on with it and the calls after it wait their turn.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pkg/agent-types/connectors/local_machine.h"
#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/connectors/wmi_hold_test.h"
#include "pkg/agent-types/settings/settings.h"
#include "test/support/testsupport.h"

namespace quillet::connectors {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using Hold = WmiHold;

class MethodTimeOutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::ScratchDir("wmi-method-timeout");
        nvxlogger::Options opt;
        opt.unifiedLogFile = true;
        opt.synchronous = true;
        settings_.Logger = nvxlogger::NvxLogger::NewLogger(dir_, "methods", opt);
        settings_.DiscoveryOptions.WMITimeout = 200ms;
        std::shared_ptr<Hold> hold = hold_;
        SetQueryHookForTesting([hold](const std::string& wql) { hold->Enter(wql); });
        conn_ = std::make_unique<WMIConnector>(&settings_, NewLocalOperations());
    }
    void TearDown() override {
        hold_->Open();
        SetQueryHookForTesting(nullptr);
        // The held work ends before the next test's: a query without a limit
        // waits for it.
        Client c;
        (void)c.Query("select * from Win32_BIOS ", {"Name"}, {}, 0s, {}).err;
    }
    std::string Log() {
        settings_.Logger->EndLogger();
        return testsupport::ReadFile(dir_ + "/methods.log");
    }

    std::string dir_;
    settings::Settings settings_;
    std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
    std::unique_ptr<WMIConnector> conn_;
};

// A method call in the default namespace, so that its COM work reaches the
// query (and the hold) on Windows too; GetOwner only reads.
windata::WMIQuery Owners() {
    windata::WMIQuery q;
    q.Key = "Owners";
    q.Table = "Win32_Process";
    q.Condition = "ProcessId = 0";
    q.Columns = {"ProcessId", "Name"};
    q.Methods = {windata::MethodInvocation{"GetOwner", {}, "User"}};
    return q;
}

TEST_F(MethodTimeOutTest, AMethodCallHeldInsideWmiIsGivenUpAtTheDeadline) {
    const windata::WMIQuery q = Owners();
    bool called = false;
    const Clock::time_point start = Clock::now();
    const types::DiscoveryScoreStatus status = conn_->GetWMIData(q, false, [&](const auto&) {
        called = true;
        return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
    });
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_EQ(status, types::DiscoveryScoreFailed);
    EXPECT_FALSE(called);
    EXPECT_EQ(conn_->totalCmdErrors, 1);
    // The worker is inside the call's COM work, past the answer.
    ASSERT_TRUE(hold_->WaitEntered(1));
    EXPECT_EQ(hold_->Entered(),
              std::vector<std::string>{"SELECT * FROM Win32_Process WHERE ProcessId = 0"});

    // The next call waits behind it and is given up at its own deadline:
    // a query, and a method call through the batch.
    windata::WMIQuery query;
    query.Key = "Win32_BIOS";
    query.Table = "Win32_BIOS";
    query.Columns = {"Name"};
    auto rows = conn_->getWMIData(query);
    EXPECT_EQ(rows.error().Text(), "[timeout]");
    EXPECT_FALSE(conn_->FillCacheForCommands({std::make_shared<windata::WMIQuery>(q)}, false));
    EXPECT_EQ(conn_->CachedWMI.Get(q.Key).err.Text(), "[timeout]");
    EXPECT_EQ(hold_->Entered().size(), 1u);

    const std::string log = Log();
    const std::string line =
        "WMI Error (method calls): select * from Win32_Process  where ProcessId = 0 , error: "
        "timeout";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("WMI Error: select * from Win32_BIOS , error: timeout"), std::string::npos)
        << log;
}

}  // namespace
}  // namespace quillet::connectors
