/*
 * Runs the WMI connector's method path against the live WMI service of the local machine. Each
 * test builds a WMIQuery with Methods set, passes it through the WMIConnector that SetUp creates,
 * and checks either the rows or the failure text. The connector gets a scratch-directory logger
 * and local operations. The first test finds the test process itself by its process id, so it
 * expects exactly one object and an owner that is not empty.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "pkg/agent-types/connectors/local_machine.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "test/support/testsupport.h"

namespace quillet::connectors {
namespace {

using windata::MethodInvocation;
using windata::WMIQuery;
using windata::WMIRows;

class MethodPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_.Logger =
            nvxlogger::NvxLogger::NewLogger(testsupport::ScratchDir("wmilog"), "methods-test", {});
        conn_ = std::make_unique<WMIConnector>(&settings_, NewLocalOperations());
    }
    // The connector keeps a pointer to these settings. Members are destroyed in reverse order, so
    // conn_ goes before settings_.
    settings::Settings settings_;
    std::unique_ptr<WMIConnector> conn_;
};

TEST_F(MethodPathTest, ReadsColumnsAndCallsMethodsOnEveryObject) {
    WMIQuery q;
    q.Key = "Win32_Process";
    q.Table = "Win32_Process";
    // Narrowing to the current process id is what makes exactly one row the expected result below.
    q.Condition = gofmt::Sprintf("ProcessId = %d", static_cast<unsigned>(::GetCurrentProcessId()));
    // Ignored on the method path: everything of Table is selected.
    q.WQLQuery = "SELECT * FROM Win32_NoSuchClass";
    // An unknown property is expected to be left out of the row rather than to fail the whole
    // query.
    q.Columns = {"ProcessId", "Name", "NoSuchProperty"};
    // The row is expected to gain the "User" column from GetOwner whatever its argument list
    // holds. A method that does not exist is expected to add no column at all.
    q.Methods = {MethodInvocation{"GetOwner", {"ignored"}, "User"},
                 MethodInvocation{"NoSuchMethod", {}, "Nothing"}};
    WMIRows rows;
    auto status = conn_->GetWMIData(q, false, [&](const WMIRows& r) {
        rows = r;
        return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
    });
    ASSERT_EQ(status, types::DiscoveryScoreOK);
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row.at("ProcessId"), std::to_string(::GetCurrentProcessId()));
    // Only a substring is checked, because the image name also carries an extension.
    EXPECT_NE(row.at("Name").find("q_connectors_test"), std::string::npos) << row.at("Name");
    EXPECT_EQ(row.count("NoSuchProperty"), 0u);
    EXPECT_EQ(row.count("Nothing"), 0u);
    ASSERT_EQ(row.count("User"), 1u);
    EXPECT_FALSE(row.at("User").empty());
    // The columns and both method calls of the query together count as a single command.
    EXPECT_EQ(conn_->totalCmds, 1);
}

TEST_F(MethodPathTest, AMissingNamespaceIsAFailureWithItsBracketedText) {
    WMIQuery q;
    q.Table = "Win32_Tpm";
    // The namespace is given without a root prefix. The expected text shows the connector adding
    // "root\" and quoting the path, which doubles each backslash.
    q.Namespace = "cimv2\\Security\\MicrosoftTpm";
    q.Columns = {"SpecVersion"};
    q.Methods = {MethodInvocation{"IsEnabled", {}, "IsEnabled"}};
    auto rows = conn_->getWMIData(q);
    ASSERT_FALSE(rows.ok());
    // rfind(prefix, 0) == 0 is a starts-with test, so the system's message after the prefix can
    // vary.
    EXPECT_EQ(
        rows.error().Text().rfind(
            "[failed to connect to namespace \"root\\\\cimv2\\\\Security\\\\MicrosoftTpm\": ", 0),
        0u)
        << rows.error().Text();
    bool called = false;
    // The callback path must report the same failure as DiscoveryScoreFailed and must never call
    // the callback.
    auto status = conn_->GetWMIData(q, false, [&](const WMIRows&) {
        called = true;
        return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
    });
    EXPECT_EQ(status, types::DiscoveryScoreFailed);
    EXPECT_FALSE(called);
}

TEST_F(MethodPathTest, AClassThatDoesNotExistGivesNoRows) {
    WMIQuery q;
    q.Table = "Win32_QuilletNoSuchClass";
    q.Methods = {MethodInvocation{"Anything", {}, "Column"}};
    auto rows = conn_->getWMIData(q);
    // Either outcome is accepted: an empty set, or a failure naming the SELECT * the method path
    // builds from Table.
    if (rows.ok()) {
        EXPECT_TRUE(rows.value().empty());
    } else {
        EXPECT_EQ(rows.error().Text().rfind("[failed to ExecQuery \"SELECT * FROM "
                                            "Win32_QuilletNoSuchClass\": ",
                                            0),
                  0u)
            << rows.error().Text();
    }
}

}  // namespace
}  // namespace quillet::connectors
