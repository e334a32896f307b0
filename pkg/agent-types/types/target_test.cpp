/*
 * Tests DiscoveryTarget. A table covers old score, new outcome and keep flag for addScoreBase. Nop
 * calls yield an empty map that is not written. Several keys in one call each merge with their own
 * old score. The JSON layout of an empty and of a filled target is checked.
 */
#include "pkg/agent-types/types/target.h"

#include <gtest/gtest.h>

namespace quillet::types {
namespace {

// Each case is a string triple of old score, new status and expected result; nullptr means no
// prior score or no score after the merge.
TEST(AddScoreBase, MergeTable) {
    struct Case {
        const char* old;  // nullptr: no score yet
        const char* status;
        bool keep;
        const char* want;  // nullptr: still no score
    } cases[] = {
        {nullptr, "ok", false, "ok"},
        {nullptr, "partial", false, "partial"},
        {nullptr, "failed", false, "failed"},
        {nullptr, "nop", false, nullptr},
        {"ok", "ok", false, "ok"},
        {"ok", "partial", false, "partial"},
        {"ok", "partial", true, "ok"},
        {"ok", "failed", false, "partial"},
        {"ok", "failed", true, "ok"},
        {"ok", "nop", false, "ok"},
        {"partial", "ok", false, "ok"},
        {"partial", "ok", true, "ok"},
        {"partial", "partial", false, "partial"},
        {"partial", "failed", false, "partial"},
        {"partial", "failed", true, "partial"},
        {"failed", "ok", false, "ok"},
        {"failed", "ok", true, "ok"},
        {"failed", "partial", false, "partial"},
        {"failed", "partial", true, "partial"},
        {"failed", "failed", true, "failed"},
        {"failed", "nop", true, "failed"},
    };
    for (const auto& c : cases) {
        DiscoveryTarget t;
        // Seeding on a missing key stores the old status as given, so keep false here has no
        // effect.
        if (c.old) t.addScoreBase(false, c.old, {ScoreKeyDeviceName});
        t.addScoreBase(c.keep, c.status, {ScoreKeyDeviceName});
        // The map must exist even after a single nop call.
        ASSERT_TRUE(t.DiscoveryScores.has_value());
        auto it = t.DiscoveryScores->find(ScoreKeyDeviceName);
        // The label names a failing case, for example "ok + failed (keep)".
        std::string label =
            std::string(c.old ? c.old : "none") + " + " + c.status + (c.keep ? " (keep)" : "");
        if (c.want == nullptr) {
            EXPECT_EQ(it, t.DiscoveryScores->end()) << label;
        } else {
            ASSERT_NE(it, t.DiscoveryScores->end()) << label;
            EXPECT_EQ(it->second, c.want) << label;
        }
    }
}

TEST(AddScoreBase, NopMakesEmptyMapAndWritesNoScores) {
    DiscoveryTarget t;
    // A nop call with two keys still stores neither key.
    t.addScoreBase(false, DiscoveryScoreNop, {ScoreKeyAppDbMssql, ScoreKeyDeviceName});
    ASSERT_TRUE(t.DiscoveryScores.has_value());
    EXPECT_TRUE(t.DiscoveryScores->empty());
    // An empty map counts as empty for FieldOmitEmpty, so the key is absent.
    EXPECT_EQ(json::Encode(t).find("discovery_scores"), std::string::npos);
}

// Os was ok and goes to partial. Osver was failed and stays failed. Osrverno had no score and
// takes failed as given.
TEST(AddScoreBase, EachKeyByItsOwnOldScore) {
    DiscoveryTarget t;
    t.addScoreBase(false, DiscoveryScoreOK, {ScoreKeyDeviceOs});
    t.addScoreBase(false, DiscoveryScoreFailed, {ScoreKeyDeviceOsver});
    t.addScoreBase(false, DiscoveryScoreFailed,
                   {ScoreKeyDeviceOs, ScoreKeyDeviceOsver, ScoreKeyDeviceOsrverno});
    EXPECT_EQ((*t.DiscoveryScores)[ScoreKeyDeviceOs], "partial");
    EXPECT_EQ((*t.DiscoveryScores)[ScoreKeyDeviceOsver], "failed");
    EXPECT_EQ((*t.DiscoveryScores)[ScoreKeyDeviceOsrverno], "failed");
}

// Every Field member appears at its zero value, including the zero time "0001-01-01T00:00:00Z" and
// the nested default level data; all FieldOmitEmpty members are absent.
TEST(DiscoveryTarget, EmptyTargetEncoding) {
    DiscoveryTarget t;
    EXPECT_EQ(json::Encode(t),
              "{\"task_id\":0,\"task_type\":\"\",\"job_id\":\"\",\"level\":0,\"tool\":\"\","
              "\"port_check\":false,\"authorization\":false,\"supported_os\":false,"
              "\"is_discovery_exception\":false,\"discovery_exception_message\":\"\","
              "\"scan_start_time\":\"0001-01-01T00:00:00Z\","
              "\"scan_end_time\":\"0001-01-01T00:00:00Z\","
              "\"level_data\":{\"state\":{\"discover\":{}}},\"abstract_target\":false,"
              "\"skip_top_level_properties\":false}");
}

TEST(DiscoveryTarget, OptionalFlagsAndScoresInKeyOrder) {
    DiscoveryTarget t;
    t.IsSudoFailed = false;
    t.NoTargetIpAssignment = true;
    t.FilterSoftware = true;
    t.TotalCmdErrors = 3;
    // The keys are inserted with device.name first but are expected to be written with
    // app.db.mssql first.
    t.addScoreBase(false, DiscoveryScoreOK, {ScoreKeyDeviceName, ScoreKeyAppDbMssql});
    std::string out = json::Encode(t);
    EXPECT_NE(out.find("\"is_sudo_failed\":false"), std::string::npos);
    EXPECT_NE(out.find("\"no_target_ip_assignment\":true"), std::string::npos);
    // total_cmd_warnings is directly followed by filter_software, which shows that the zero
    // parse-warnings count and the false filter_services are omitted.
    EXPECT_NE(out.find("\"total_cmd_warnings\":3,\"filter_software\":true,\"scan_start_time\""),
              std::string::npos);
    EXPECT_NE(out.find("\"skip_top_level_properties\":false,\"discovery_scores\":"
                       "{\"app.db.mssql\":\"ok\",\"device.name\":\"ok\"}}"),
              std::string::npos);
}

}  // namespace
}  // namespace quillet::types
