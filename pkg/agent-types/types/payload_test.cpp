/*
 * Checks what json::Encode writes for payloads and their records, and how run metadata is copied
 * from a host's target to a cluster's target. Each test builds values in memory and either
 * compares the whole encoded string or searches it for a fragment. Key spelling and field order
 * inside the expected strings are therefore part of what is checked. The empty target string is
 * shared because a payload writes its target even when nothing in it was set.
 */
#include "pkg/agent-types/types/payload.h"

#include <gtest/gtest.h>

namespace quillet::types {
namespace {

// The target exactly as a default payload writes it: zero and empty fields are still present, both
// times print as the zero time, and the level data holds an empty discover state. Any change to
// the target's writer changes every test that concatenates this string.
const char kEmptyTarget[] =
    "{\"task_id\":0,\"task_type\":\"\",\"job_id\":\"\",\"level\":0,\"tool\":\"\","
    "\"port_check\":false,\"authorization\":false,\"supported_os\":false,"
    "\"is_discovery_exception\":false,\"discovery_exception_message\":\"\","
    "\"scan_start_time\":\"0001-01-01T00:00:00Z\",\"scan_end_time\":\"0001-01-01T00:00:00Z\","
    "\"level_data\":{\"state\":{\"discover\":{}}},\"abstract_target\":false,"
    "\"skip_top_level_properties\":false}";

// Aliases and VMName are set only to show that they never reach the output. Device, target and
// service profile are written even though they are empty, while the empty vectors and default
// scalars of the payload are left out.
TEST(Payload, FreshPayloadWithOnlyADeviceName) {
    Payload p;
    p.Device.Name = "host1";
    p.Device.Aliases = {"a", "b"};  // not written
    p.Device.VMName = "vm";         // not written
    EXPECT_EQ(json::Encode(p),
              std::string("{\"device\":{\"name\":\"host1\",\"service_profile\":{}},"
                          "\"target\":") +
                  kEmptyTarget + ",\"service_profile\":{}}");
}

// A record with nothing set still writes some keys: a port reports both up states as no, a remote
// port writes empty cdp and lldp objects, and a NetDisco IP writes both addresses as empty
// strings.
TEST(SchemaRecords, WrittenInTheirEmptyForms) {
    EXPECT_EQ(json::Encode(Port{}), "{\"up\":\"no\",\"up_admin\":\"no\"}");
    EXPECT_EQ(json::Encode(RemotePort{}), "{\"cdp\":{},\"lldp\":{}}");
    EXPECT_EQ(json::Encode(NetDiscoIP{}), "{\"macaddress\":\"\",\"ipaddress\":\"\"}");
}

TEST(Device, ExtraFieldsStoredAsGivenAndWrittenByKey) {
    Device d;
    d.SetExtraField("domain_role", json::Value("  member server "));
    d.SetExtraField("domain", json::Value());
    d.SetExtraField("tpm", json::Value(true));
    d.SetExtraField("tpm", json::Value(false));  // set again: replaced
    // The keys were set in the order domain_role, domain, tpm but come out as domain, domain_role,
    // tpm. The value keeps its spaces, null is written as null, and tpm shows only the second
    // value.
    EXPECT_EQ(json::Encode(d),
              "{\"service_profile\":{},\"extra_fields\":{\"domain\":null,"
              "\"domain_role\":\"  member server \",\"tpm\":false}}");
}

TEST(Payload, ReferencesAndNestedPayloads) {
    Payload p;
    p.Containers.push_back(std::make_shared<Payload>());
    // A null container is kept in the list and written as null in its place, after the guest
    // written as a full nested payload.
    p.Containers.push_back(nullptr);
    p.ClusterNode = std::make_shared<Payload>();
    p.ClusterNode->Device.Type = "cluster";
    // Key 10 is set before key 9; as text "10" would sort before "9", so the check below tells
    // numeric order from string order.
    p.ResolvedDBConfigs[10].AppCompId = 10;
    p.ResolvedDBConfigs[9].AppCompId = 9;
    std::string out = json::Encode(p);
    std::string guest = std::string("{\"device\":{\"service_profile\":{}},\"target\":") +
                        kEmptyTarget + ",\"service_profile\":{}}";
    // Fragments are searched for rather than compared whole, so these checks hold whatever else
    // the payload writes around them.
    EXPECT_NE(out.find("\"vms\":[" + guest + ",null]"), std::string::npos) << out;
    EXPECT_NE(
        out.find("\"cluster_node\":{\"device\":{\"service_profile\":{},\"type\":\"cluster\"}"),
        std::string::npos)
        << out;
    // Integer keys are in numeric order.
    EXPECT_NE(out.find("\"resolved_db_configs\":{\"9\":{\"app_comp_id\":9},"
                       "\"10\":{\"app_comp_id\":10}}"),
              std::string::npos)
        << out;
}

// The host target fills both kinds of field: run metadata that must reach the cluster's target,
// and a device id, command counter, filter flag and score that must not.
TEST(Payload, PropagateTargetDataCopiesRunMetadataOnly) {
    DiscoveryTarget host;
    host.TaskID = 4;
    host.TaskType = "discovery";
    host.JobID = "job-1";
    host.Level = 2;
    host.Tool = "agent";
    host.Type = "windows";
    host.SubType = "sub";
    host.Port = 5985;
    host.Server = "localhost";
    host.Username = "admin";
    host.UserID = 12;
    host.DeviceID = 99;
    host.TotalCmds = 50;
    host.FilterServices = true;
    host.ScanStartTime = Time::FromUnix(1700000000);
    host.ScanEndTime = Time::FromUnix(1700000100);
    host.addScoreBase(false, DiscoveryScoreOK, {ScoreKeyDeviceName});

    DiscoveryTarget cluster;
    cluster.IsDiscoveryException = true;
    cluster.DiscoveryExceptionMessage = "broken";
    cluster.TotalCmds = 3;
    cluster.addScoreBase(false, DiscoveryScoreFailed, {ScoreKeyDeviceCluster});

    Payload unused;
    unused.PropageteTargetData(&cluster, &host);
    EXPECT_EQ(cluster.TaskID, 4);
    EXPECT_EQ(cluster.TaskType, "discovery");
    EXPECT_EQ(cluster.JobID, "job-1");
    EXPECT_EQ(cluster.Level, 2);
    EXPECT_EQ(cluster.Tool, "agent");
    EXPECT_EQ(cluster.Type, "windows");
    EXPECT_EQ(cluster.SubType, "sub");
    EXPECT_EQ(cluster.Port, 5985);
    EXPECT_EQ(cluster.Server, "localhost");
    EXPECT_EQ(cluster.Username, "admin");
    EXPECT_EQ(cluster.UserID, 12);
    EXPECT_EQ(cluster.ScanStartTime, host.ScanStartTime);
    EXPECT_EQ(cluster.ScanEndTime, host.ScanEndTime);
    // The cluster target never set these three flags, so they can only be true because the copy
    // marks the target as reached.
    EXPECT_TRUE(cluster.PortCheck && cluster.Authorization && cluster.SupportedOS);
    // The cluster entered with an exception and a message; the copy clears both even though the
    // host had neither set.
    EXPECT_FALSE(cluster.IsDiscoveryException);
    EXPECT_EQ(cluster.DiscoveryExceptionMessage, "");
    // What belongs to the cluster's own run stays.
    EXPECT_EQ(cluster.DeviceID, 0);
    EXPECT_EQ(cluster.TotalCmds, 3);
    EXPECT_FALSE(cluster.FilterServices);
    // The host's device-name score is absent, so the scores map still holds only the cluster's own
    // failed cluster score.
    EXPECT_EQ(*cluster.DiscoveryScores, (ScoreMap{{ScoreKeyDeviceCluster, DiscoveryScoreFailed}}));

    // Only the absence of a crash is checked here; with a null on either side the call returns
    // without touching anything.
    unused.PropageteTargetData(nullptr, &host);  // absent targets change nothing
    unused.PropageteTargetData(&cluster, nullptr);
}

}  // namespace
}  // namespace quillet::types
