// The debug trace of the local connector's WMI queries against the end of the
// pass: a query that ends within its time-out logs its times; one that was
// answered "timeout" and ends after the logger was ended writes nothing,
// neither into the log nor on standard error.
#include "pkg/agent-types/connectors/wmi_connector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "pkg/agent-types/connectors/local_machine.h"
#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/connectors/wmi_hold_test.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/nvxlogger/global_config.h"
#include "test/support/testsupport.h"

namespace quillet::connectors {
namespace {

using namespace std::chrono_literals;

using Hold = WmiHold;

// The queried class is one every Windows machine (and Wine) has.
const char* const kQueryText = "select * from Win32_BIOS ";

class QueryTraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = testsupport::ScratchDir(std::string("wmi-trace-") + info->name());
        // Not the host's switch file: debug comes from the options alone.
        nvxlogger::SetGlobalConfigPath(dir_ + "/nvxlogger.json");
        nvxlogger::Options opt;
        opt.debug = true;
        opt.unifiedLogFile = true;
        settings_.Logger = nvxlogger::NvxLogger::NewLogger(dir_, "trace", opt);
        ASSERT_TRUE(settings_.Logger) << "set-up: no logger";
        ASSERT_TRUE(settings_.Logger->IsDebugLogging()) << "set-up: debug logging is off";
        settings_.DiscoveryOptions.WMITimeout = 200ms;
        conn_ = std::make_unique<WMIConnector>(&settings_, NewLocalOperations());
    }
    void TearDown() override {
        hold_->Open();
        SetQueryHookForTesting(nullptr);
        WaitForWorker();
        settings_.Logger->EndLogger();
        nvxlogger::SetGlobalConfigPath("");
    }
    void HoldQueries() {
        std::shared_ptr<Hold> hold = hold_;
        SetQueryHookForTesting([hold](const std::string& wql) { hold->Enter(wql); });
    }
    // Returns once the worker is done with everything handed over before: a
    // query without a limit waits its turn.
    static void WaitForWorker() {
        Client c;
        (void)c.Query("select * from Win32_OperatingSystem ", {"Caption"}, {}, 0s, {}).err;
    }
    std::string Log() const { return testsupport::ReadFile(dir_ + "/trace.log"); }
    static windata::WMIQuery Bios() {
        windata::WMIQuery q;
        q.Key = "Win32_BIOS";
        q.Table = "Win32_BIOS";
        q.Columns = {"Name"};
        return q;
    }

    std::string dir_;
    settings::Settings settings_;
    std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
    std::unique_ptr<WMIConnector> conn_;
};

TEST_F(QueryTraceTest, AQueryWithinItsTimeOutLogsItsTimes) {
    const windata::WMIQuery q = Bios();
    ASSERT_EQ(q.GenerateQuery(), kQueryText) << "set-up: another query text";
    (void)conn_->getWMIData(q).error();  // natively an error, on Windows the rows
    settings_.Logger->EndLogger();
    EXPECT_NE(Log().find(std::string("WMI query: ") + kQueryText + ", waited for the lock: "),
              std::string::npos)
        << Log();
}

TEST_F(QueryTraceTest, AQueryEndingAfterTheLoggerEndedWritesNothing) {
    const windata::WMIQuery q = Bios();
    ASSERT_EQ(q.GenerateQuery(), kQueryText) << "set-up: another query text";
    HoldQueries();
    auto rows = conn_->getWMIData(q);
    EXPECT_EQ(rows.error().Text(), "[timeout]");
    // The worker's first start (COM and the WMI connection) may take longer
    // than the time-out: the pass ends once the worker is held inside.
    ASSERT_TRUE(hold_->WaitEntered()) << "set-up: the query never reached its work";
    settings_.Logger->EndLogger();

    ::testing::internal::CaptureStderr();
    hold_->Open();
    WaitForWorker();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("WMI Error: ") + kQueryText + ", error: timeout"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(std::string("WMI query: ") + kQueryText), std::string::npos) << log;
}

}  // namespace
}  // namespace quillet::connectors
