// The agent's own step implementations that need no server or machine.
#include "cmd/quillet/agent_steps.h"

#include <gtest/gtest.h>

#include "pkg/agent-types/types/payload.h"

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

}  // namespace
}  // namespace quillet::cmd
