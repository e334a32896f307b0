// The agent's own step implementations that need no server or machine.
#include "cmd/quillet/agent_steps.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cmd/quillet/config_block.h"
#include "cmd/quillet/server_link.h"
#include "pkg/agent-types/types/payload.h"
#include "pkg/nvx-shared/json/writer.h"
#include "test/support/testsupport.h"

namespace quillet::cmd {
namespace {

TEST(AgentSteps, PreparationWritesTheRunsTargetFields) {
    CommandLine cl("quillet");
    ASSERT_EQ(cl.Parse({}), FlagSet::Outcome::Ok);
    settings::Settings s;
    s.Init();
    s.VServerTask.Level = 2;  // as the run sets it
    CaptureConsole console;
    RunContext ctx{s, cl, console, "1.2.3", "", {}};
    AgentSteps steps;

    types::Payload p;
    p.Device.Name = "host1";
    p.Target.TaskID = 9;
    p.Target.TaskType = "x";
    TargetFields f;
    f.jobId = "agent-id\n";
    f.userName = "DOM\\user";
    f.filterServices = true;
    f.filterSoftware = false;
    f.startTime = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    steps.PreparePayload(ctx, p, f);

    EXPECT_EQ(p.Type, "agent");
    EXPECT_EQ(p.ToolVersion, "1.2.3");
    EXPECT_EQ(p.Target.TaskID, 0);
    EXPECT_EQ(p.Target.TaskType, "");
    EXPECT_EQ(p.Target.JobID, "agent-id\n");
    EXPECT_EQ(p.Target.Level, 2);
    EXPECT_EQ(p.Target.Tool, "agent");
    EXPECT_EQ(p.Target.Type, "windows");
    EXPECT_EQ(p.Target.Server, "localhost");
    EXPECT_EQ(p.Target.Username, "DOM\\user");
    EXPECT_TRUE(p.Target.FilterServices);
    EXPECT_FALSE(p.Target.FilterSoftware);
    EXPECT_EQ(p.Target.ScanStartTime.Unix(), 1700000000);
    EXPECT_EQ(console.out, "");
}

TEST(AgentSteps, ClusterPayloadIsTheHostsClusterNode) {
    AgentSteps steps;
    types::Payload host;
    EXPECT_EQ(steps.ClusterPayload(host), nullptr);
    host.ClusterNode = std::make_shared<types::Payload>();
    EXPECT_EQ(steps.ClusterPayload(host), host.ClusterNode);
}

// The payload is written straight into its delivery record, which is the one
// its encoded text gives; after delivery only the target and the cluster node
// are left of it.
TEST(AgentSteps, PostPayloadWritesTheRecordAndKeepsOnlyTheTarget) {
    CommandLine cl("quillet");
    ASSERT_EQ(cl.Parse({"-dry-run"}), FlagSet::Outcome::Ok);
    settings::Settings s;
    s.Init();
    s.VServerTask.JobID = "job-7";
    s.VServerTask.Level = 2;
    CaptureConsole console;
    RunContext ctx{s, cl, console, "1.2.3", "", {}};
    AgentSteps steps;

    types::Payload p;
    p.Device.Name = "host1";
    p.Target.JobID = "agent-id";
    p.Software.resize(3);
    p.Software[1].Package = "Product \"One\"";
    p.Services.resize(2);
    p.ClusterNode = std::make_shared<types::Payload>();
    const std::shared_ptr<types::Payload> cluster = p.ClusterNode;
    settings::VServerDiscoveryOptions vsdo;
    s.VServerTask.GetVSDO(vsdo);
    std::string want;
    AppendMaskedDocument(
        want, WSDataJson(vsdo, "job-7", 2, [&](json::Writer& w) { w.Raw(json::Encode(p)); }), s);

    ASSERT_TRUE(steps.PostPayload(ctx, p));
    EXPECT_EQ(console.out, "Data:\n" + want + "\n");
    EXPECT_TRUE(p.Software.empty());
    EXPECT_TRUE(p.Services.empty());
    EXPECT_EQ(p.Device.Name, "");
    EXPECT_EQ(p.Target.JobID, "agent-id");
    EXPECT_EQ(p.ClusterNode, cluster);
}

// The public key file is read whole up to its limit; a larger one is refused
// with a text that says so, a missing one or a directory without a text.
TEST(AgentSteps, KeyFileIsBounded) {
    std::string dir = testsupport::ScratchDir("key_file");
    std::ofstream(dir + "/key.pem", std::ios::binary) << "PEM";
    std::ofstream(dir + "/big.pem", std::ios::binary) << std::string(kMaxKeyFile + 1, 'k');
    std::ofstream(dir + "/limit.pem", std::ios::binary) << std::string(kMaxKeyFile, 'k');
    AgentSteps steps;
    EXPECT_EQ(steps.ReadKeyFile(dir + "/key.pem").value(), "PEM");
    EXPECT_EQ(steps.ReadKeyFile(dir + "/limit.pem").value().size(), kMaxKeyFile);
    auto big = steps.ReadKeyFile(dir + "/big.pem");
    ASSERT_FALSE(big.ok());
    EXPECT_NE(big.error().Text().find("the public key file is larger than 1048576 bytes"),
              std::string::npos)
        << big.error().Text();
    for (const std::string& path : {std::string(), dir + "/missing.pem", dir}) {
        auto r = steps.ReadKeyFile(path);
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error().Text(), "") << path;
    }
}

}  // namespace
}  // namespace quillet::cmd
