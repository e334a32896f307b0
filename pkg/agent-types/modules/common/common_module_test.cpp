/*
 * Tests CommonModule's payload builder by plugging in a fake that is both the module and its own
 * collector set, so every collector call is recorded in the order the builder makes it.
 * BuilderTest wires the fake to itself through _impl, points it at a fresh Settings and at a
 * connector that answers one URL, and each test flips switches in Settings before calling
 * GetPayload. GuardTest adds a synchronous logger writing one file, so the log text of a fault can
 * be read back after the logger ends.
 */
#include "pkg/agent-types/modules/common/common_module.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "pkg/agent-types/connectors/null_connector_test.h"
#include "pkg/agent-types/settings/leveldata.h"
#include "pkg/agent-types/settings/settings.h"
#include "test/support/testsupport.h"

namespace quillet::common {
namespace {

// A connector that serves nothing; the builder only asks it for the user
// name and the command counters.
class NullConnector : public connectors::testing::NullConnector {
  public:
    connectors::DiscoveryScoreStatus GetUrlData(const std::string& url, const std::string&,
                                                const utils::SimpleHeader*, bool,
                                                const connectors::TextCallback& cb) override {
        if (url == "http://up/") return cb("body");
        return types::DiscoveryScoreFailed;
    }
};

// Collectors that record their calls; "throw:<name>" makes that collector
// fault inside its own guard, "escape:<name>" outside any guard.
class FakeModule : public CommonModule, public CommonPayloadInterface {
  public:
    std::vector<std::string> calls;
    // Empty means no collector faults; otherwise "throw:" or "escape:" followed by a collector
    // name as it is passed to Collect.
    std::string fault;
    // Name put on the collected device; a blank one makes GetPayload stop right after the device
    // collector.
    std::string deviceName = "host1";
    // Returned unchanged by CollectParts and CollectServicePorts, so each test can shape them
    // before calling GetPayload.
    std::vector<types::Part> parts;
    std::vector<types::ServicePortsData> ports;

    // Records the name first, so a faulting collector still shows in calls. An "escape:" fault
    // throws before Guarded is entered and leaves the collector; a "throw:" fault throws inside
    // the Guarded lambda, where the guard tests expect T{} back and one counted panic.
    template <class T>
    T Collect(const std::string& name, T value) {
        calls.push_back(name);
        if (fault == "escape:" + name) throw std::runtime_error("escaped from " + name);
        return Guarded(T{}, [&]() -> T {
            if (fault == "throw:" + name) throw std::runtime_error("boom in " + name);
            return value;
        });
    }

    std::vector<std::shared_ptr<types::Payload>> CollectContainersInformation(
        types::Device&) override {
        return Collect("containers", std::vector<std::shared_ptr<types::Payload>>{
                                         std::make_shared<types::Payload>()});
    }
    types::Device CollectDeviceData() override {
        types::Device d;
        d.Name = deviceName;
        d.Memory = 8192;
        d.CPUCore = 4;
        return Collect("device", d);
    }
    types::MonitoringInfo CollectMonitoringInfo(const std::vector<std::string>& nics) override {
        types::MonitoringInfo m;
        m.NICs = nics;
        return Collect("monitoring", m);
    }
    std::vector<types::MountPoint> CollectMountPoints() override {
        return Collect("mountpoints", std::vector<types::MountPoint>(2));
    }
    NetworkData CollectNetworkData() override {
        NetworkData n;
        n.IPs.resize(1);
        n.Interfaces = {"eth0"};
        return Collect("network", n);
    }
    std::vector<types::NetworkShareData> CollectNetworkShares() override {
        return Collect("shares", std::vector<types::NetworkShareData>(1));
    }
    std::vector<types::Part> CollectParts() override { return Collect("parts", parts); }
    std::vector<types::ServicePortsData> CollectServicePorts(std::vector<types::ServiceData>& s,
                                                             std::vector<types::IP>& ips,
                                                             bool udp) override {
        // Not routed through Collect, so it cannot be faulted; the call string encodes the sizes
        // it was handed. With AllOn that is "ports(3,1,udp)": three services from CollectServices
        // and one IP from CollectNetworkData.
        calls.push_back("ports(" + std::to_string(s.size()) + "," + std::to_string(ips.size()) +
                        "," + (udp ? "udp" : "tcp") + ")");
        return ports;
    }
    std::vector<types::ServiceData> CollectServices(bool schedules) override {
        return Collect(schedules ? "services+schedules" : "services",
                       std::vector<types::ServiceData>(3));
    }
    std::vector<types::SoftwareData> CollectSoftware() override {
        return Collect("software", std::vector<types::SoftwareData>(1));
    }
    TextAndStatus ExecuteProgram(const std::string&, const std::string&, bool) override {
        return {};
    }
    void GetAppCompCfgs(const std::string& file, const std::string& dir, bool recursion,
                        types::AppCompCfgData&) override {
        // Directory comes before file in the recorded string, and "r" marks recursion, as
        // ThirdLevelRunsAsTheLastStep expects.
        calls.push_back("cfgs(" + dir + "," + file + "," + (recursion ? "r" : "") + ")");
    }
    std::shared_ptr<types::Payload> GetClusterInformation() override {
        return Collect("cluster", std::shared_ptr<types::Payload>());
    }
    std::vector<std::shared_ptr<types::DataBaseData>> GetDatabaseApplications() override {
        return Collect("db", std::vector<std::shared_ptr<types::DataBaseData>>{});
    }
    // Recorded with the user name it is given; the expected call lists show an empty one, "env()".
    void GetEnv(const std::string& user) override { calls.push_back("env(" + user + ")"); }
    std::vector<types::GenericApplicationData> GetGenericApplications() override {
        return Collect("generic", std::vector<types::GenericApplicationData>(1));
    }
    void GetHosts(types::Payload&) override { calls.push_back("hosts"); }
    void GetLastLogin(types::Payload&) override { calls.push_back("lastlogin"); }
    // Forwards to the real builder, which is the code under test; WebRequest below does the same.
    std::shared_ptr<types::Payload> GetPayload() override { return CommonModule::GetPayload(); }
    void GetRootSSHPermission(types::Payload&) override { calls.push_back("rootssh"); }
    std::vector<types::WebServerData> GetWebserver() override {
        return Collect("web", std::vector<types::WebServerData>(1));
    }
    TextAndStatus WebRequest(const std::string& url, const std::string& method,
                             const utils::SimpleHeader* header) override {
        return CommonModule::WebRequest(url, method, header);
    }
};

class BuilderTest : public ::testing::Test {
  protected:
    // newed marks the module as built (ModuleThatWasNotBuiltGivesNothing clears it), and _impl
    // pointing at the fake itself makes the builder call these collectors. The settings start
    // default, so every switch is off until AllOn.
    BuilderTest() {
        m.newed = true;
        m._impl = &m;
        m.Settings = &s;
        m.Connector = std::make_shared<NullConnector>();
    }
    // Turns on every switch the builder reads; Level 2 keeps the third-level step out of these
    // runs.
    void AllOn() {
        auto& ge = s.GetElements;
        ge.NetworkInfo = ge.MountPointsInfo = ge.ProviderUniqueIdentifer = ge.PartsInfo = true;
        ge.VirtualMachines = ge.SoftwareInfo = ge.ServicesInfo = ge.ServicePortsInfo = true;
        ge.ApplicationComponentsInfo = ge.ClusterInfo = ge.DiscoverSchedules = true;
        ge.DiscoverUDP = true;
        s.DiscoveryOptions.CaptureHostFiles = s.DiscoveryOptions.DiscoverLastLogin = true;
        s.VServerTask.EnableResourcesMonitoring = true;
        s.VServerTask.Level = 2;
    }
    // Declared before m, so it is destroyed after the module that points at it.
    settings::Settings s;
    FakeModule m;
};

TEST_F(BuilderTest, CollectorsRunInOrderUnderTheirSwitches) {
    AllOn();
    auto p = m.GetPayload();
    ASSERT_TRUE(p);
    // "monitoring" receives the interface names from the network collector, hence NICs {"eth0"}
    // below.
    std::vector<std::string> want = {
        "device",    "env()",          "network",    "mountpoints", "hosts",
        "lastlogin", "parts",          "containers", "software",    "services+schedules",
        "shares",    "ports(3,1,udp)", "db",         "generic",     "web",
        "cluster",   "monitoring",     "rootssh"};
    EXPECT_EQ(m.calls, want);
    EXPECT_EQ(p->IPs.size(), 1u);
    EXPECT_EQ(p->MountPoints.size(), 2u);
    EXPECT_EQ(p->Containers.size(), 1u);
    EXPECT_EQ(p->Services.size(), 3u);
    EXPECT_EQ(p->NetworkShares.size(), 1u);
    EXPECT_EQ(p->AppGeneric.size(), 1u);
    EXPECT_EQ(p->AppWebServer.size(), 1u);
    ASSERT_TRUE(p->MonitoringInfo);
    EXPECT_EQ(p->MonitoringInfo->NICs, std::vector<std::string>{"eth0"});
    // The builder keeps its payload in the module and points Scores at that payload's Target.
    EXPECT_EQ(m.payload, p);
    EXPECT_EQ(m.Scores, &p->Target);
}

// With default settings only the device and env steps run, and the device comes through unchanged.
TEST_F(BuilderTest, AllSwitchesOffLeavesTheDeviceAlone) {
    auto p = m.GetPayload();
    ASSERT_TRUE(p);
    EXPECT_EQ(m.calls, (std::vector<std::string>{"device", "env()"}));
    EXPECT_EQ(p->Device.Name, "host1");
}

// With GetServicePortsOnly set, the shares collector never runs, and ports need services: with
// services off neither runs. The second run turns services back on and shares are still skipped.
TEST_F(BuilderTest, ServicePortsOnlySkipsSharesAndPortsNeedServices) {
    AllOn();
    s.VServerTask.GetServicePortsOnly = true;
    s.GetElements.ServicesInfo = false;
    s.GetElements.ApplicationComponentsInfo = false;
    auto p = m.GetPayload();
    ASSERT_TRUE(p);
    for (const std::string& c : m.calls) {
        EXPECT_TRUE(c != "shares" && c.rfind("ports", 0) != 0 && c.rfind("services", 0) != 0) << c;
    }
    s.GetElements.ServicesInfo = true;
    m.calls.clear();
    p = m.GetPayload();
    EXPECT_EQ(std::count(m.calls.begin(), m.calls.end(), "shares"), 0);
}

// A name made only of whitespace counts as blank: GetPayload gives nothing and not even env runs
// after the device.
TEST_F(BuilderTest, BlankDeviceNameEndsTheRun) {
    AllOn();
    m.deviceName = " \t ";
    EXPECT_FALSE(m.GetPayload());
    EXPECT_EQ(m.calls, std::vector<std::string>{"device"});
}

TEST_F(BuilderTest, ModuleThatWasNotBuiltGivesNothing) {
    m.newed = false;
    EXPECT_FALSE(m.GetPayload());
    EXPECT_TRUE(m.calls.empty());
}

// Type matches ignore case, and "video" is ignored. Two CPU parts give CPUCount 2, CPUCore the
// largest of 4, 8, 12 (not the sum 20) and CoreThread 2. The HDDs give count 2 and size
// 500+250=750. The RAM sums to 8000, below the device's 8192, so Memory stays.
TEST_F(BuilderTest, PartTotalsOnlyRaise) {
    s.GetElements.PartsInfo = true;
    auto part = [](const char* type, int64_t cores, int64_t threads, int64_t hdd, int64_t ram) {
        types::Part p;
        p.Type = type;
        p.CoresPerSocket = cores;
        p.ThreadsPerCore = threads;
        p.HDDSize = hdd;
        p.RAMSize = ram;
        return p;
    };
    m.parts = {part("CPU", 8, 2, 0, 0),      part("cpu", 12, 1, 0, 0),   part("Hdd", 0, 0, 500, 0),
               part("hdd", 0, 0, 250, 0),    part("ram", 0, 0, 0, 4000), part("RAM", 0, 0, 0, 4000),
               part("video", 64, 64, 64, 64)};
    auto p = m.GetPayload();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Device.CPUCount, 2);
    EXPECT_EQ(p->Device.CPUCore, 12);
    EXPECT_EQ(p->Device.CoreThread, 2);
    EXPECT_EQ(p->Device.Memory, 8192);  // 8000 from the parts does not lower it
    EXPECT_EQ(p->Device.HddCount, 2);
    EXPECT_EQ(p->Device.HddSize, 750);
}

// A port with ProcessId 0 marks "serviceports.list" as partial; while every port has a process,
// that key is not added.
TEST_F(BuilderTest, ServicePortWithoutProcessIsPartial) {
    s.GetElements.ServicesInfo = s.GetElements.ServicePortsInfo = true;
    m.ports.resize(2);
    m.ports[0].ProcessId = 10;
    m.ports[1].ProcessId = 20;
    auto p = m.GetPayload();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->Target.DiscoveryScores &&
                 p->Target.DiscoveryScores->count("serviceports.list"));
    m.ports[1].ProcessId = 0;
    p = m.GetPayload();
    ASSERT_TRUE(p && p->Target.DiscoveryScores);
    EXPECT_EQ(p->Target.DiscoveryScores->at("serviceports.list"), "partial");
}

// LevelData is only examined at level 3: an empty value or LevelData{} still gives a payload,
// while a string stored there makes GetPayload give nothing and counts one panic.
TEST_F(BuilderTest, LevelDataOnlyForLevelThree) {
    s.VServerTask.Level = 3;
    EXPECT_TRUE(m.GetPayload());  // no level data: nothing more
    m.LevelData = settings::LevelData{};
    EXPECT_TRUE(m.GetPayload());
    m.LevelData = std::string("not level data");
    EXPECT_FALSE(m.GetPayload());
    EXPECT_EQ(m.panics, 1);
}

// One database spec with one default entry and no DBCredentials, so the driver fails. The database
// score becomes "failed" and no records or resolved configs appear, while the config spec still
// yields a record and an "ok" score.
TEST_F(BuilderTest, ThirdLevelRunsAsTheLastStep) {
    s.VServerTask.Level = 3;
    s.VServerTask.CollectDBInfo = true;  // with no logins: the database part fails
    settings::LevelData data;
    data.State.Level = 3;
    settings::LevelDataDiscoveryDB db;
    db.DBType = 3;
    db.AppCompID = 8;
    db.ConnStringData = {{settings::ConnectionStringData{}}};
    data.State.Discoveries.DBs = {db};
    settings::LevelDataDiscoveryAppCompCfg cfg;
    cfg.AppCompId = 8;
    cfg.Directory = "C:\\app";
    cfg.File = "*.conf";
    cfg.Recursion = true;
    data.State.Discoveries.AppCompCfgs = {cfg};
    m.LevelData = data;
    auto p = m.GetPayload();
    ASSERT_TRUE(p && p->Target.DiscoveryScores);
    ASSERT_FALSE(m.calls.empty());
    EXPECT_EQ(m.calls.back(), "cfgs(C:\\app,*.conf,r)");
    ASSERT_EQ(p->AppCompCfgs.size(), 1u);
    EXPECT_EQ(p->AppCompCfgs[0].AppCompId, 8);
    EXPECT_EQ(p->Target.DiscoveryScores->at("device.appcomp_cfg.list"), "ok");
    EXPECT_EQ(p->Target.DiscoveryScores->at("database.discovery"), "failed");
    EXPECT_TRUE(p->Resources.empty());
    EXPECT_TRUE(p->ResolvedDBConfigs.empty());

    // Level data of another level, or a second-level task: no third-level step.
    for (int taskLevel : {3, 2}) {
        // Task level 3 with level data at 2, then task level 2 with level data at 3; the step runs
        // only when both are 3.
        data.State.Level = taskLevel == 3 ? 2 : 3;
        s.VServerTask.Level = taskLevel;
        m.LevelData = data;
        m.calls.clear();
        p = m.GetPayload();
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->AppCompCfgs.empty()) << taskLevel;
        EXPECT_FALSE(p->Target.DiscoveryScores &&
                     p->Target.DiscoveryScores->count("database.discovery"))
            << taskLevel;
    }
}

class GuardTest : public BuilderTest {
  protected:
    // Synchronous writing puts every line in the file before Log reads it; everything is read from
    // the one file quillet.log in the scratch directory. The module gets the same logger so its
    // panics land there.
    void SetUp() override {
        dir = testsupport::ScratchDir("common_module_guard");
        nvxlogger::Options o;
        o.synchronous = true;
        o.unifiedLogFile = true;
        s.Logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
        m.Logger = s.Logger;
        AllOn();
    }
    // Ends the logger so the file is complete; call it once, at the end of a test.
    std::string Log() {
        s.Logger->EndLogger();
        return testsupport::ReadFile(dir + "/quillet.log");
    }
    std::string dir;
};

// A fault inside a guard empties only that collector's result, counts one panic and one parse
// warning, and later collectors still run through to rootssh.
TEST_F(GuardTest, FaultInsideACollectorIsCountedAndCollectionGoesOn) {
    m.fault = "throw:software";
    auto p = m.GetPayload();
    ASSERT_TRUE(p);
    EXPECT_EQ(m.panics, 1);
    EXPECT_TRUE(p->Software.empty());
    EXPECT_EQ(p->Services.size(), 3u);  // the next collector ran
    EXPECT_EQ(m.calls.back(), "rootssh");
    types::DiscoveryTarget t;
    m.FillErrorCounts(t);
    EXPECT_EQ(t.TotalParseWarnings, 1);
    std::string log = Log();
    EXPECT_NE(log.find("[PANIC]"), std::string::npos) << log;
    EXPECT_NE(log.find("boom in software"), std::string::npos) << log;
}

// A fault outside any guard aborts the whole build: GetPayload gives nothing and no collector
// after cluster runs. The partly built payload stays in m.payload, with the services collected
// earlier.
TEST_F(GuardTest, FaultInTheBuilderGivesNoPayload) {
    m.fault = "escape:cluster";
    EXPECT_FALSE(m.GetPayload());
    EXPECT_EQ(m.panics, 1);
    EXPECT_EQ(m.calls.back(), "cluster");  // nothing ran after it
    ASSERT_TRUE(m.payload);                // what was built stays with the module
    EXPECT_EQ(m.payload->Services.size(), 3u);
    std::string log = Log();
    EXPECT_NE(log.find("escaped from cluster"), std::string::npos) << log;
}

// The callback's text becomes Text with status "ok"; a failed fetch gives empty text with status
// "failed".
TEST_F(BuilderTest, WebRequestHandsOverTheBody) {
    TextAndStatus got = m.WebRequest("http://up/", "GET", nullptr);
    EXPECT_EQ(got.Text, "body");
    EXPECT_EQ(got.Status, "ok");
    got = m.WebRequest("http://down/", "GET", nullptr);
    EXPECT_EQ(got.Text, "");
    EXPECT_EQ(got.Status, "failed");
}

}  // namespace
}  // namespace quillet::common
