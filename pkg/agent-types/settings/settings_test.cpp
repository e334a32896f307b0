/*
 * Tests Settings initialization, the override rules of SetOverrideOptions, the JSON layout
 * produced by WriteJson and GetVSDO, secret masking in MaskedDump and MaskSecrets, and PrintToLog.
 * Most checks serialize a Settings with the local Dump helper and search the text, so they depend
 * on exact key order and on omit-empty behavior. Each test calls SetOverrideOptions after Init and
 * after adjusting fields, because the override works from the current values. The PrintToLog tests
 * log into a per-test scratch directory and reset the global logger config afterwards.
 */
#include "pkg/agent-types/settings/settings.h"

#include <gtest/gtest.h>

#include "pkg/agent-types/settings/dump.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/global_config.h"
#include "test/support/testsupport.h"

namespace quillet::settings {
namespace {

// Uses a fresh writer on each call, so two dumps compare equal exactly when nothing WriteJson
// emits has changed; fields that WriteJson skips are invisible to such comparisons.
std::string Dump(const Settings& s) {
    json::Writer w;
    s.WriteJson(w);
    return w.Take();
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Pins the Init defaults that the later dump tests assume, such as Threads 50, DeviceNameFormat 1,
// Port 22 and a log path of ".".
TEST(Settings, InitDefaults) {
    Settings s;
    s.Init();
    EXPECT_TRUE(s.ClearTargets);
    EXPECT_FALSE(s.DeveloperMode);

    const GetElements& g = s.GetElements;
    for (bool on :
         {g.CPUInfo,           g.GPUInfo,      g.HardwareInfo,     g.MemoryInfo,
          g.OSDetails,         g.SerialInfo,   g.BiosInfo,         g.PartsInfo,
          g.HddInfo,           g.HbaInfo,      g.MountPointsInfo,  g.NetworkInfo,
          g.SoftwareInfo,      g.ServicesInfo, g.ServicePortsInfo, g.ApplicationComponentsInfo,
          g.DiscoverSchedules, g.DiscoverUDP,  g.ClusterInfo,      g.VirtualMachines,
          g.TpmInfo,           g.OtherData}) {
        EXPECT_TRUE(on);
    }
    EXPECT_FALSE(g.ProviderUniqueIdentifer);
    EXPECT_FALSE(g.UseProviderToken);
    EXPECT_FALSE(g.DatabaseInfo);
    EXPECT_FALSE(g.CollectDBUsers);

    EXPECT_TRUE(s.Ignore.UseServiceNames);
    EXPECT_TRUE(s.Ignore.UseServiceCmdArgs);
    EXPECT_FALSE(s.Ignore.UseSoftwareFile);
    EXPECT_FALSE(s.Ignore.IgnoreSubnets);
    EXPECT_EQ(s.DiscoveryOptions.Threads, 50);
    EXPECT_EQ(s.DiscoveryOptions.DeviceNameFormat, 1);
    EXPECT_EQ(s.DiscoveryOptions.WMITimeout.count(), 0);

    const ConnectionSettings& c = s.ConnectionSettings;
    EXPECT_EQ(c.Port, 22);
    EXPECT_EQ(c.TelnetPort, 23);
    EXPECT_EQ(c.Timeout, 20);
    EXPECT_EQ(c.CommandTimeout, 90);
    EXPECT_TRUE(c.CheckIp);
    EXPECT_EQ(c.CheckThreadsNumber, 128);
    EXPECT_EQ(c.CheckRepeatsNumber, 2);
    EXPECT_EQ(c.CheckTimeout, 5);

    const AccessSettings& a = s.AccessSettings;
    EXPECT_TRUE(a.UseSudo && a.RetrySudo && a.AllowSudo && a.AllowSu);
    EXPECT_FALSE(a.CheckBanner || a.UseKeyFile || a.UseServiceAccount || a.UseLAPS);

    const Modules& m = s.Modules;
    EXPECT_TRUE(m.Linux && m.Solaris && m.Mac && m.BSD && m.AIX && m.HPUX && m.OpenVMS);
    EXPECT_FALSE(m.ZOS || m.Windows);

    EXPECT_EQ(s.Log.Path, ".");
    EXPECT_EQ(s.Log.Prefix, "");
    EXPECT_EQ(s.Log.Level, "");
}

// Norvane.Level is left at 0, which shows that the service-ports-only override applies even at
// level zero. It keeps network, serial, OS, hardware, service and port data plus DiscoverUDP,
// forces IgnoreSubnets on, and clears the other collection flags, both provider flags and
// CaptureHostFiles.
TEST(Settings, ServicePortsOnlyOverride) {
    Settings s;
    s.Init();
    s.GetElements.ProviderUniqueIdentifer = true;
    s.GetElements.UseProviderToken = true;
    s.DiscoveryOptions.GetServicePortsOnly = true;
    s.DiscoveryOptions.CaptureHostFiles = true;
    s.SetOverrideOptions();
    const GetElements& g = s.GetElements;
    for (bool on : {g.ServicesInfo, g.ServicePortsInfo, g.NetworkInfo, g.SerialInfo, g.OSDetails,
                    g.HardwareInfo, s.Ignore.IgnoreSubnets, g.DiscoverUDP}) {
        EXPECT_TRUE(on);
    }
    for (bool off :
         {g.SoftwareInfo, g.PartsInfo, g.VirtualMachines, g.ClusterInfo, g.TpmInfo, g.OtherData,
          g.BiosInfo, g.CPUInfo, g.GPUInfo, g.MemoryInfo, g.HbaInfo, g.HddInfo, g.MountPointsInfo,
          g.ApplicationComponentsInfo, g.DiscoverSchedules, g.ProviderUniqueIdentifer,
          g.UseProviderToken, s.DiscoveryOptions.CaptureHostFiles}) {
        EXPECT_FALSE(off);
    }
}

// Without GetServicePortsOnly, levels 0 and 2 change nothing that the dump shows; fields absent
// from the dump are not covered by this comparison.
TEST(Settings, OverrideChangesNothingAtLevelZero) {
    Settings s;
    s.Init();
    s.GetElements.ProviderUniqueIdentifer = true;
    s.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    std::string before = Dump(s);
    s.SetOverrideOptions();
    EXPECT_EQ(Dump(s), before);
    s.Norvane.Level = 2;
    before = Dump(s);
    s.SetOverrideOptions();
    EXPECT_EQ(Dump(s), before);
}

// The level is read from Norvane.Level, not VServerTask.Level. Level 1 keeps the provider
// identifier, drops services and database info, and forces IgnoreSubnets. Level 3 clears the
// provider identifier and services, forces SerialInfo back on, and takes DatabaseInfo and
// CollectDBUsers from the task's CollectDBInfo and CollectDBUsers.
TEST(Settings, OverrideForFirstAndThirdLevelAccess) {
    Settings first;
    first.Init();
    first.Norvane.Level = 1;
    first.GetElements.ProviderUniqueIdentifer = true;
    first.SetOverrideOptions();
    EXPECT_TRUE(first.GetElements.ProviderUniqueIdentifer);  // kept at level 1
    EXPECT_FALSE(first.GetElements.ServicesInfo);
    EXPECT_FALSE(first.GetElements.DatabaseInfo);
    EXPECT_TRUE(first.Ignore.IgnoreSubnets);

    Settings third;
    third.Init();
    third.Norvane.Level = 3;
    third.GetElements.ProviderUniqueIdentifer = true;
    third.GetElements.SerialInfo = false;
    third.VServerTask.CollectDBInfo = true;
    third.VServerTask.CollectDBUsers = true;
    third.SetOverrideOptions();
    EXPECT_FALSE(third.GetElements.ProviderUniqueIdentifer);
    EXPECT_TRUE(third.GetElements.DatabaseInfo);
    EXPECT_TRUE(third.GetElements.SerialInfo);
    EXPECT_TRUE(third.GetElements.CollectDBUsers);
    EXPECT_FALSE(third.GetElements.ServicesInfo);
}

TEST(Settings, DumpKeysAfterInit) {
    Settings s;
    s.Init();
    s.Norvane.BaseURL = "https://norvane.example";
    s.Norvane.PublicKey = "-----BEGIN PUBLIC KEY-----";
    s.Norvane.Secret = "server-secret";
    s.DiscoveryOptions.WMITimeout = std::chrono::seconds(120);
    s.VServerTask.JobID = "job-1";
    s.VServerTask.Level = 2;
    s.VServerTask.Platform = "windows";
    s.VServerTask.ExtraDetails = std::make_shared<Details>();
    (*s.VServerTask.ExtraDetails)["prioritize_dns_name"] = AnyValue(false);
    const std::string d = Dump(s);

    // rfind at position 0 is a prefix test: the dump must open with VServerTask, and every field
    // between level and platform must be omitted after Init.
    EXPECT_EQ(d.rfind(R"({"VServerTask":{"job_id":"job-1","level":2,"platform":"windows",)", 0), 0u)
        << d;
    EXPECT_TRUE(Has(d, R"("preferred_credentials":null,)"));
    EXPECT_TRUE(Has(d, R"("details":{"prioritize_dns_name":false},"device_discovery":null})"));
    EXPECT_TRUE(Has(d, R"("Lists":{"win_software_pattern":null,"linux_software_exact":null,)"));
    EXPECT_TRUE(Has(d, R"("ToolInfo":{"Tool":"","ToolVersion":""})"));
    EXPECT_TRUE(Has(d, R"("Norvane":{"BaseURL":"https://norvane.example","job_id":"","level":0})"));
    EXPECT_TRUE(Has(d, R"("Threads":50,)"));
    // A WMITimeout of 120 s appears as 120000000000, and it is the last key of its section.
    EXPECT_TRUE(Has(d, R"("DeviceNameFormat":1,"WMITimeout":120000000000})"));
    EXPECT_TRUE(Has(d, R"("ConnectionSettings":{"Port":22,"TelnetPort":23,"Timeout":20,)"));
    EXPECT_TRUE(Has(d, R"("Modules":{"Linux":true,)"));
    EXPECT_TRUE(Has(d, R"("DefaultDevice":{},"DefaultIP":{},"DefaultSoftware":{},"LDAP":{})"));
    EXPECT_TRUE(Has(d, R"("Log":{"Path":"."}})"));
    // Fields that are never written.
    for (const char* absent : {"PublicKey", "BEGIN PUBLIC KEY", "server-secret", "ClearTargets",
                               "DeveloperMode", "Logger", "Targets", "KeyFilePath"}) {
        // Both value text and key names are searched, so neither the public key nor the secret can
        // leak under some other key.
        EXPECT_FALSE(Has(d, absent)) << absent;
    }
}

// Masking replaces any JSON string equal to a configured secret, so the username that merely
// shares the text "sudo-pw" is masked too. Matching uses the escaped form: the LDAP password with
// a quote and a backslash must disappear as its escaped text.
TEST(Settings, EveryConfiguredSecretIsMasked) {
    Settings s;
    s.Init();
    s.AccessSettings.AlternativeSudoPassword = "sudo-pw";
    s.VServerTask.Username = "sudo-pw";  // the same text as another value
    s.VServerTask.AlternativeSudo = "sudo-pw";
    s.VServerTask.Password = "task<pw>&";
    s.VServerTask.LDAPPassword = "dn\"pw\\";
    s.VServerTask.Credentials.push_back({7, "admin", "cred-pw", {'k', 'e', 'y'}});
    s.VServerTask.DBCredentials.push_back({8, "sa", "db-pw", {}});
    s.LDAP.Password = "dir-pw";
    DeviceDiscovery dev;
    dev.Target = "10.0.0.1";
    dev.Password = "dev-pw";
    dev.SSHKey = "dev-key";
    s.VServerTask.DeviceDiscovery.push_back(dev);

    const std::string plain = Dump(s);
    // Precondition: in a plain dump, credential key bytes appear as Base64, and masking must hide
    // that encoded text.
    ASSERT_TRUE(Has(plain, R"("ssh_key":"a2V5")"));  // bytes as Base64
    const std::string masked = MaskedDump(s);
    for (const char* secret : {"sudo-pw", "task", "dn\\\"pw", "cred-pw", "a2V5", "db-pw", "dir-pw",
                               "dev-pw", "dev-key"}) {
        EXPECT_FALSE(Has(masked, secret)) << secret << " in " << masked;
    }
    EXPECT_TRUE(Has(masked, R"("username":"<secret>")"));
    EXPECT_TRUE(Has(masked, R"("alternate_sudo":"<secret>")"));
    EXPECT_TRUE(Has(masked, R"("password":"<secret>")"));
    EXPECT_TRUE(Has(masked, R"({"un_id":7,"un":"admin","pwd":"<secret>","ssh_key":"<secret>"})"));
    EXPECT_TRUE(Has(masked, R"("pwd":"<secret>","ssh_key":"<secret>"}])"));
    // A credential with no key bytes writes ssh_key as null, and it stays null because only
    // strings are replaced.
    EXPECT_TRUE(Has(masked, R"("un":"sa","pwd":"<secret>","ssh_key":null})"));
    EXPECT_TRUE(Has(masked, R"("target":"10.0.0.1")"));
    // Only what was configured is masked; the rest of the dump is unchanged.
    EXPECT_EQ(MaskSecrets(plain, {}), plain);
}

// MaskSecrets takes secrets already in quoted JSON form and replaces whole string tokens, keys
// included: "x" becomes <secret> both as a value and as a key, while "xx" and the escaped \"x\"
// inside another string are left alone.
TEST(Settings, MaskingComparesWholeStringsOnly) {
    const std::string doc = R"({"a":"x","b":"xx","c":"say \"x\"","x":1})";
    EXPECT_EQ(MaskSecrets(doc, {json::Quoted("x")}),
              R"({"a":"<secret>","b":"xx","c":"say \"x\"","<secret>":1})");
    // A secret that spells the text between two strings never matches there.
    EXPECT_EQ(MaskSecrets(doc, {json::Quoted(":")}), doc);
    // In doc, the text "," spans the end of "x" and the start of "b", and ":" spans "a" and "x";
    // neither is a whole string token, so the document comes back unchanged.
    EXPECT_EQ(MaskSecrets(doc, {json::Quoted(",")}), doc);
}

// GetVSDO clears the options and then copies a subset of the task into them, so a reused o loses
// stale values: the last call emits no service_level_id or customer_id left over from the first.
// DeviceCategory always becomes ObjectCategoryId, but NewObjectCategoryId gets it only when
// OverwriteDeviceCategories is set (0 first, then 17). enable_resources_monitoring is written even
// when false, while other zero fields are omitted.
TEST(Settings, GetVSDO) {
    VServerTask t;
    t.JobID = "job-2";
    t.Level = 2;
    t.Platform = "windows";
    t.DeviceCategory = 17;
    t.ServiceLevelID = 3;
    t.VRFGroupID = 4;
    t.CustomerID = 5;
    t.GetServicePortsOnly = true;
    t.HostnamePrecedence = true;
    t.UseWinRM = true;       // never copied
    t.CollectDBInfo = true;  // never copied
    t.Password = "task-pw";  // never copied
    t.ExtraDetails = std::make_shared<Details>();
    (*t.ExtraDetails)["prioritize_dns_name"] = AnyValue(true);

    VServerDiscoveryOptions o;
    o.ClearCustomer = true;  // GetVSDO starts from zero
    t.GetVSDO(o);
    EXPECT_EQ(o.ObjectCategoryId, 17);
    EXPECT_EQ(o.NewObjectCategoryId, 0);
    EXPECT_FALSE(o.OverwriteDeviceCategories);
    EXPECT_EQ(o.ExtraDetails, t.ExtraDetails);  // the same map, not a copy
    EXPECT_EQ(json::Encode(o),
              R"({"job_id":"job-2","level":2,"platform":"windows","service_level_id":3,)"
              R"("object_category_id":17,"vrf_group_id":4,"customer_id":5,)"
              R"("hostname_precedence":true,"enable_resources_monitoring":false,)"
              R"("service_port_only":true,"details":{"prioritize_dns_name":true}})");

    t.OverwriteDeviceCategories = true;
    t.GetVSDO(o);
    EXPECT_TRUE(o.OverwriteDeviceCategories);
    EXPECT_EQ(o.NewObjectCategoryId, 17);

    // What this agent delivers.
    VServerTask agent;
    agent.JobID = "j";
    agent.Level = 2;
    agent.Platform = "windows";
    agent.ExtraDetails = std::make_shared<Details>(Details{{"prioritize_dns_name", false}});
    agent.GetVSDO(o);
    EXPECT_EQ(json::Encode(o),
              R"({"job_id":"j","level":2,"platform":"windows",)"
              R"("enable_resources_monitoring":false,"details":{"prioritize_dns_name":false}})");
}

// A default LevelData and a default DBConfigEntry still write their nested objects, and a
// credential with no key bytes writes ssh_key as null.
TEST(Settings, LevelDataForms) {
    EXPECT_EQ(json::Encode(LevelData{}), R"({"state":{"discover":{}}})");
    DBConfigEntry e;
    EXPECT_EQ(json::Encode(e), R"({"conn_data":{"Last":false},)"
                               R"("db_credential":{"un_id":0,"un":"","pwd":"","ssh_key":null}})");
}

// Each test logs into its own scratch directory named after the test, with the global logger
// config path pointed into it; TearDown resets the path to "" so later tests are unaffected.
class PrintToLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::ScratchDir(
            std::string("settings_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        nvxlogger::SetGlobalConfigPath(dir_ + "/nvxlogger.json");
    }
    void TearDown() override { nvxlogger::SetGlobalConfigPath(""); }

    // Builds initialized settings holding one sudo password, logs them through a unified-file
    // logger, ends that logger, and only then reads the quillet.log file it wrote.
    std::string Run(bool debug) {
        Settings s;
        s.Init();
        s.AccessSettings.AlternativeSudoPassword = "sudo-pw";
        s.VServerTask.AlternativeSudo = "sudo-pw";
        nvxlogger::Options o;
        o.debug = debug;
        o.unifiedLogFile = true;
        s.Logger = nvxlogger::NvxLogger::NewLogger(dir_, "quillet", o);
        s.PrintToLog();
        s.Logger->EndLogger();
        return testsupport::ReadFile(dir_ + "/quillet.log");
    }

    std::string dir_;
};

// With debug enabled, the full settings dump is logged at DEBUG in masked form, next to the INFO
// task line showing an empty type, name and server and an id of 0.
TEST_F(PrintToLogTest, DebugDumpIsMasked) {
    const std::string log = Run(true);
    EXPECT_TRUE(Has(log, "[DEBUG] ")) << log;
    EXPECT_TRUE(Has(log, R"(: Discovery settings: {"VServerTask":{"job_id":"","level":0,)"));
    EXPECT_TRUE(Has(log, R"("alternate_sudo":"<secret>")"));
    EXPECT_FALSE(Has(log, "sudo-pw"));
    EXPECT_TRUE(Has(log, "[INFO] "));
    EXPECT_TRUE(Has(log, ": task type: , id: 0, name: , server: \n"));
}

TEST_F(PrintToLogTest, WithoutDebugOnlyTheTaskLine) {
    const std::string log = Run(false);
    EXPECT_FALSE(Has(log, "Discovery settings"));
    EXPECT_FALSE(Has(log, "[DEBUG]"));
    EXPECT_TRUE(Has(log, ": task type: , id: 0, name: , server: \n"));
}

// Init leaves Logger unset, so PrintToLog writes nothing to stdout or stderr and leaves the
// settings unchanged as seen through the masked dump.
TEST(Settings, PrintToLogWithoutLoggerDoesNothing) {
    Settings s;
    s.Init();
    s.AccessSettings.AlternativeSudoPassword = "sudo-pw";
    const std::string before = MaskedDump(s);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    s.PrintToLog();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(MaskedDump(s), before);
}

}  // namespace
}  // namespace quillet::settings
