// Declared batches and direct WMI reads of the local connector against the
// machine's own WMI service, with the statuses and counters of the failure rule.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/target.h"
#include "test/support/testsupport.h"

namespace quillet::connectors {
namespace {

using windata::Request;
using windata::WMIQuery;
using windata::WMIRows;

// Runs the local connector against this machine's WMI service. It covers batches filled with
// FillCacheForCommands and read back through CachedWMIData, refused batches, and direct reads with
// their error texts. Query builds the shared WMIQuery that a batch item takes. The fixture gives
// each test a connector with real LocalOperations and a 60-second WMI time-out. Lookup turns the
// callback's rows into "ok" or "partial", so the status tells whether the cache answered, recorded
// nothing or failed. The counters are checked after each step, because cached lookups add to them
// too.
std::shared_ptr<WMIQuery> Query(const std::string& key, const std::string& table,
                                std::vector<std::string> columns, const std::string& ns = "",
                                const std::string& condition = "") {
    auto q = std::make_shared<WMIQuery>();
    q->Key = key;
    q->Table = table;
    q->Columns = std::move(columns);
    q->Namespace = ns;
    q->Condition = condition;
    return q;
}

class WmiConnectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_.Logger = nvxlogger::NvxLogger::NewLogger(testsupport::ScratchDir("wmilog"),
                                                           "wmi-test", nvxlogger::Options{});
        // Ordinary queries finish well inside this limit; the last test shortens it.
        settings_.DiscoveryOptions.WMITimeout = std::chrono::seconds(60);
        conn_ = std::make_unique<WMIConnector>(&settings_, NewLocalOperations());
    }

    // The status of a cached lookup and the rows its callback saw.
    types::DiscoveryScoreStatus Lookup(const std::string& key, WMIRows* seen) {
        // When the callback is not called, seen keeps its old rows, which is why the tpm check
        // clears rows first.
        return conn_->CachedWMIData(key, false, [&](const WMIRows& rows) {
            *seen = rows;
            return types::DiscoveryScoreStatus(rows.empty() ? "partial" : "ok");
        });
    }

    settings::Settings settings_;
    std::unique_ptr<WMIConnector> conn_;
};

TEST_F(WmiConnectorTest, BaseThenDetailBatchReadBackByKey) {
    ASSERT_FALSE(conn_->FillCacheForCommands(
        {Query("computer_system", "Win32_ComputerSystem", {"Name", "Manufacturer", "Model"}),
         Query("product", "Win32_ComputerSystemProduct", {"UUID", "Name"}),
         Query("bios", "Win32_BIOS", {"SerialNumber", "Manufacturer"})},
        true));
    // Three items, each counted twice: 3 × 2 = 6.
    EXPECT_EQ(conn_->totalCmds, 6);  // each WMI item counts at fill and inside its read
    EXPECT_EQ(conn_->totalCmdErrors, 0);

    WMIRows rows;
    EXPECT_EQ(Lookup("computer_system", &rows), "ok");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].at("Name").empty());
    EXPECT_EQ(Lookup("bios", &rows), "ok");
    EXPECT_EQ(rows[0].count("SerialNumber"), 1u);

    // The detail batch: two plain classes, a filter matching two services, a namespace that does
    // not exist and a class that does not exist.
    ASSERT_FALSE(conn_->FillCacheForCommands(
        {Query("os", "Win32_OperatingSystem", {"Caption", "Version", "OSArchitecture"}),
         Query("cpu", "Win32_Processor", {"Name", "NumberOfCores"}),
         Query("services", "Win32_Service", {"Name", "State"}, "cimv2",
               "Name = 'Winmgmt' or Name = 'Spooler'"),
         Query("tpm", "Win32_Tpm", {"IsEnabled_InitialValue"}, "cimv2\\Security\\NoSuchTpm"),
         Query("missing_class", "Win32_NoSuchClass", {"Name"})},
        false));
    // 6 from the base batch plus 5 items counted twice: 6 + 10 = 16.
    EXPECT_EQ(conn_->totalCmds, 16);
    EXPECT_EQ(conn_->totalCmdErrors, 2);  // the two failed items, once each at fill time
    // Nothing counts as not found until it is looked up.
    EXPECT_EQ(conn_->totalCmdNotFound, 0);

    EXPECT_EQ(Lookup("os", &rows), "ok");
    EXPECT_FALSE(rows[0].at("Caption").empty());
    EXPECT_EQ(Lookup("services", &rows), "ok");
    EXPECT_EQ(rows.size(), 2u);

    // A missing namespace records nothing and counts as not found.
    rows.clear();
    EXPECT_EQ(Lookup("tpm", &rows), "nop");
    EXPECT_TRUE(rows.empty());
    // totalCmdNotFound rises at the lookup, not at fill time.
    EXPECT_EQ(conn_->totalCmdNotFound, 1);
    // A missing class fails, and counts again at every lookup.
    EXPECT_EQ(Lookup("missing_class", &rows), "failed");
    EXPECT_EQ(Lookup("missing_class", &rows), "failed");
    // 2 at fill time plus the 2 lookups of missing_class gives 4.
    EXPECT_EQ(conn_->totalCmdErrors, 4);

    // The detail batch replaced the base one.
    EXPECT_EQ(Lookup("computer_system", &rows), "failed");
    // A key absent from the current batch fails without adding to totalCmdErrors.
    EXPECT_EQ(conn_->totalCmdErrors, 4);

    types::DiscoveryTarget target;
    // Copies the three counters into the target.
    conn_->FillCommandCounts(target);
    EXPECT_EQ(target.TotalCmds, 16);
    EXPECT_EQ(target.TotalCmdErrors, 4);
    EXPECT_EQ(target.TotalCmdNotFound, 1);
}

TEST_F(WmiConnectorTest, RefusedBatchesRunNothing) {
    ASSERT_FALSE(
        conn_->FillCacheForCommands({Query("bios", "Win32_BIOS", {"Manufacturer"})}, true));
    int64_t cmds = conn_->totalCmds;
    // Refused, because one item has an empty key.
    EXPECT_TRUE(conn_->FillCacheForCommands(
        {Query("os", "Win32_OperatingSystem", {"Caption"}), Query("", "Win32_BIOS", {"Name"})},
        false));
    // Refused, because the key "os" appears twice.
    EXPECT_TRUE(conn_->FillCacheForCommands({Query("os", "Win32_OperatingSystem", {"Caption"}),
                                             Query("os", "Win32_Processor", {"Name"})},
                                            false));
    // Neither refused batch ran or counted anything.
    EXPECT_EQ(conn_->totalCmds, cmds);
    WMIRows rows;
    EXPECT_EQ(Lookup("bios", &rows), "ok");  // the previous batch is still there
    // os was only ever in refused batches, so nothing is cached for it.
    EXPECT_EQ(Lookup("os", &rows), "failed");
}

TEST_F(WmiConnectorTest, DirectReadsAndTheirErrorTexts) {
    WMIRows rows;
    auto keep = [&](const WMIRows& r) {
        rows = r;
        return types::DiscoveryScoreStatus("ok");
    };
    WMIQuery q;
    // The WQL text is given whole, without Key or Table; Columns names what to read back from each
    // row.
    q.WQLQuery = "SELECT Name, NumberOfCores FROM Win32_Processor";
    q.Columns = {"Name", "NumberOfCores"};
    EXPECT_EQ(conn_->GetWMIData(q, false, keep), "ok");
    ASSERT_FALSE(rows.empty());
    EXPECT_FALSE(rows[0].at("NumberOfCores").empty());

    // A missing namespace leads with the COM description in brackets, then the client's error
    // text.
    auto bad = conn_->getWMIData(*Query("k", "Win32_BIOS", {"Name"}, "NoSuchNamespace"));
    ASSERT_TRUE(bad.error());
    EXPECT_EQ(bad.error().Text().rfind("[Invalid namespace] ", 0), 0u) << bad.error().Text();
    // The same failure through GetWMIData comes back as the status "nop".
    EXPECT_EQ(
        conn_->GetWMIData(*Query("k", "Win32_BIOS", {"Name"}, "NoSuchNamespace"), false, keep),
        "nop");

    auto cls = conn_->getWMIData(*Query("k", "Win32_NoSuchClass", {"Name"}));
    EXPECT_EQ(cls.error().Text().rfind("[Invalid class] ", 0), 0u) << cls.error().Text();

    // A query that outlives the WMI time-out is answered "timeout".
    settings_.DiscoveryOptions.WMITimeout = std::chrono::milliseconds(100);
    // The hook sleeps 400 ms inside the COM work, past the 100 ms limit.
    SetQueryHookForTesting(
        [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    auto slow = conn_->getWMIData(*Query("k", "Win32_BIOS", {"Name"}));
    SetQueryHookForTesting(nullptr);
    EXPECT_EQ(slow.error().Text(), "[timeout]");
    // Zero means no limit, so this read waits behind the rest of the slow query's work and still
    // succeeds.
    settings_.DiscoveryOptions.WMITimeout = std::chrono::seconds(0);
    EXPECT_EQ(conn_->GetWMIData(*Query("k", "Win32_BIOS", {"Name"}), false, keep), "ok");
}

}  // namespace
}  // namespace quillet::connectors
