// Hyper-V guests as a whole: every query in the order it is sent, the host's
// score, each guest's whole payload and the log, for hosts of both
// virtualization namespaces and for hosts that answer only part of the reads.
#include <gtest/gtest.h>

#include <functional>

#include "pkg/agent-types/modules/windows/module_rig_test.h"
#include "pkg/nvx-shared/json/writer.h"
#include "test/support/log_messages.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using windata::WMIRows;

// Serves staged rows by class and records each query in full.
class GuestHost : public testing::FakeConnector {
  public:
    // Staged rows, keyed by the WMI table the query names.
    std::map<std::string, WMIRows> classes;
    std::vector<std::string> queries;

    types::DiscoveryScoreStatus GetWMIData(const windata::WMIQuery& q, bool,
                                           const connectors::WMICallback& cb) override {
        // Each query is recorded before lookup, so queries for unstaged classes still show in the
        // output.
        queries.push_back(q.GoFormat(true));
        auto it = classes.find(q.Table);
        // An unstaged class fails without calling the callback, so nothing reaches its slot.
        if (it == classes.end()) return types::DiscoveryScoreFailed;
        return cb(it->second);
    }
};

// Three guest identifiers; the tests only need them to be distinct and to appear inside the
// InstanceID and SystemName texts.
const std::string kA = "4764334D-E001-4176-82EE-5594EC9B530E";
const std::string kB = "9E8D6B4A-2A2B-4C43-9A4E-1D1B2C3D4E5F";
const std::string kC = "0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5";

// Data is written before Name, so reading an item cannot depend on the order of its properties.
std::string Kvp(const std::string& name, const std::string& data) {
    return "<INSTANCE CLASSNAME=\"Msvm_KvpExchangeDataItem\"><PROPERTY NAME=\"Data\" "
           "TYPE=\"string\"><VALUE>" +
           data + "</VALUE></PROPERTY><PROPERTY NAME=\"Name\" TYPE=\"string\"><VALUE>" + name +
           "</VALUE></PROPERTY></INSTANCE>";
}

// WMI arrays arrive as JSON lists of texts, which TextList reads back.
std::string JsonList(const std::vector<std::string>& items) {
    json::Writer w;
    w.BeginArray();
    for (const auto& item : items) w.String(item);
    w.EndArray();
    return w.Take();
}

// The computer systems of a host: the host itself, a running guest A, a
// guest B that is off, and a guest C known only by its session mode.
WMIRows Systems() {
    // The host row has neither a "Virtual Machine" caption nor a session mode, so ReadGuest skips
    // it. kC is taken only because its EnhancedSessionModeState is set.
    return {{{"Caption", "Hosting Computer System"},
             {"Name", "HV01"},
             {"ElementName", "HV01"},
             {"EnabledState", "2"}},
            {{"Caption", "Virtual Machine"},
             {"Name", kA},
             {"ElementName", "web01"},
             {"EnabledState", "2"}},
            {{"Caption", "Virtual Machine"},
             {"Name", kB},
             {"ElementName", "db01"},
             {"EnabledState", "3"}},
            {{"Caption", "Planned System"},
             {"Name", kC},
             {"ElementName", "lab01"},
             {"EnabledState", "2"},
             {"EnhancedSessionModeState", "3"}}};
}

// Every class a v2 host answers, with rows of other guests, rows that do not
// read and key-value items of every kind.
void StageV2(GuestHost& h) {
    auto& c = h.classes;
    c["Msvm_ComputerSystem"] = Systems();
    // kB's "two" does not parse, so kB's summary scores partial with 0 cores.
    c["Msvm_SummaryInformation"] = {{{"Name", kA}, {"NumberOfProcessors", "4"}},
                                    {{"Name", kB}, {"NumberOfProcessors", "two"}},
                                    {{"Name", kC}, {"NumberOfProcessors", "1"}}};
    // kB's empty VirtualQuantity makes its cpu_v2 walk partial.
    c["Msvm_ProcessorSettingData"] = {
        {{"InstanceID", "Microsoft:" + kA + "\\b637f346\\0"}, {"VirtualQuantity", "4"}},
        {{"InstanceID", "Microsoft:" + kB + "\\b637f346\\0"}, {"VirtualQuantity", ""}}};
    // kB's row comes first. For kA it answers partial, then kA's own row answers Ok. For kB, kA's
    // later row cannot undo the Ok, since filled is already true.
    c["Msvm_MemorySettingData"] = {
        {{"InstanceID", "Microsoft:" + kB + "\\4764334d"}, {"VirtualQuantity", "2048"}},
        {{"InstanceID", "Microsoft:" + kA + "\\4764334d"}, {"VirtualQuantity", "4096"}}};
    c["Msvm_EmulatedEthernetPortSettingData"] = {
        {{"InstanceID", "Microsoft:" + kA + "\\E1"}, {"Address", "00155D0100AA"}}};
    // kC has only a synthetic port, so its emulated walk fails and the synthetic walk then answers
    // Ok.
    c["Msvm_SyntheticEthernetPortSettingData"] = {
        {{"InstanceID", "Microsoft:" + kA + "\\C3F5B6A1"}, {"Address", "00155D010203"}},
        {{"InstanceID", "Microsoft:" + kC + "\\C3F5B6A2"}, {"Address", "00155D010204"}}};
    c["Msvm_Processor"] = {{{"SystemName", kA}, {"MaxClockSpeed", "2400"}},
                           {{"SystemName", kB}, {"MaxClockSpeed", "fast"}}};
    // For kA, the "x" row is skipped, which leaves 2 disks and 3 GiB. kB's single disk of 0 blocks
    // scores partial.
    c["Msvm_LogicalDisk"] = {
        {{"SystemName", kA}, {"NumberOfBlocks", "2097152"}, {"BlockSize", "512"}},
        {{"SystemName", kA}, {"NumberOfBlocks", "4194304"}, {"BlockSize", "512"}},
        {{"SystemName", kA}, {"NumberOfBlocks", "x"}, {"BlockSize", "512"}},
        {{"SystemName", kB}, {"NumberOfBlocks", "0"}, {"BlockSize", "512"}}};
    // NamesGuest finds the guest as the third piece, after "Microsoft" and "GuestNetwork". kB's
    // "[]" list makes its addresses partial.
    c["Msvm_GuestNetworkAdapterConfiguration"] = {
        {{"InstanceID", "Microsoft:GuestNetwork\\" + kA + "\\C3F5B6A1"},
         {"IPAddresses", R"(["10.0.0.7","fe80::1"])"}},
        {{"InstanceID", "Microsoft:GuestNetwork\\" + kB + "\\C3F5B6A9"}, {"IPAddresses", "[]"}}};
    // kA gets every handled item, an ignored ProcessorArchitecture, an item with a Name but no
    // Data, and a text with a DOCTYPE. kC gets only an x86 architecture, giving OSType 1.
    c["Msvm_KvpExchangeComponent"] = {
        {{"SystemName", kA},
         {"GuestIntrinsicExchangeItems",
          JsonList({Kvp("OSName", "Windows Server 2019 Datacenter"), Kvp("OSVersion", "10.0.17763"),
                    Kvp("CSDVersion", "Service Pack 1"), Kvp("OSArchitecture", "64-bit"),
                    Kvp("NetworkAddressIPv4", "10.0.0.7"), Kvp("NetworkAddressIPv4", "link-local"),
                    Kvp("FullyQualifiedDomainName", "web01.corp.example.com"),
                    Kvp("ProcessorArchitecture", "9"),
                    "<INSTANCE><PROPERTY NAME=\"Name\"><VALUE>OSName</VALUE></PROPERTY></INSTANCE>",
                    "<!DOCTYPE x [<!ENTITY e \"boom\">]><INSTANCE/>"})}},
        {{"SystemName", kC},
         {"GuestIntrinsicExchangeItems", JsonList({Kvp("OSArchitecture", "x86")})}}};
    // kC's "{}" gives an empty UUID and scores partial. kB has no row, so its UUID stays failed.
    c["Msvm_VirtualSystemSettingData"] = {
        {{"InstanceID", "Microsoft:" + kA}, {"BIOSGUID", "{01234567-89AB-CDEF-0123-456789ABCDEF}"}},
        {{"InstanceID", "Microsoft:" + kC}, {"BIOSGUID", "{}"}}};
}

// A v1 host (Windows Server 2008 R2): processors by socket, emulated ports.
void StageV1(GuestHost& h) {
    // The summary, memory, synthetic port, processor, disk, address and exchange classes are left
    // unstaged, so their queries fail.
    auto& c = h.classes;
    c["Msvm_ComputerSystem"] = Systems();
    // kB lacks ProcessorsPerSocket, so it gets 0 cores and scores partial.
    c["Msvm_ProcessorSettingData"] = {
        {{"InstanceID", "Microsoft:" + kA + "\\p0"},
         {"SocketCount", "2"},
         {"ProcessorsPerSocket", "4"}},
        {{"InstanceID", "Microsoft:" + kB + "\\p0"}, {"SocketCount", "1"}}};
    c["Msvm_EmulatedEthernetPortSettingData"] = {
        {{"InstanceID", "Microsoft:" + kB + "\\E1"}, {"Address", "00155D0100BB"}}};
    c["Msvm_VirtualSystemSettingData"] = {{{"InstanceID", "Microsoft:" + kB},
                                           {"BIOSGUID", "{89ABCDEF-0123-4567-89AB-CDEF01234567}"}}};
}

// What one collection did, a line each: the queries, the host's score, each
// guest (its times cleared) and the log.
std::string Collect(testing::ModuleRig<GuestHost>& rig, types::Device host,
                    const std::string& name) {
    // Each case logs into its own scratch directory, so the cases' logs never mix.
    const std::string dir = testsupport::ScratchDir("containers_" + name);
    nvxlogger::Options o;
    // Synchronous logging, ended before the file is read, makes the log complete when it is
    // compared.
    o.synchronous = true;
    o.unifiedLogFile = true;
    rig.module->Logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    auto guests = rig.module->CollectContainersInformation(host);
    rig.module->Logger->EndLogger();
    std::string out;
    for (const auto& q : rig.connector->queries) out += "query " + q + "\n";
    out += "host " + rig.Score(types::ScoreKeyContainersHypervList) + "\n";
    for (const auto& g : guests) {
        // The scan times are cleared so each guest's JSON can equal the fixture text.
        g->Target.ScanStartTime = types::Time();
        g->Target.ScanEndTime = types::Time();
        json::Writer w;
        g->WriteJson(w);
        out += "guest " + w.Take() + "\n";
    }
    out += testsupport::LogMessages(dir + "/quillet.log");
    return out;
}

std::string Golden(const std::string& name) {
    return testsupport::ReadFile(
        testsupport::SourcePath("pkg/agent-types/modules/windows/testdata/containers/" + name));
}

TEST(HyperVGuestsWhole, QueriesGuestsScoresAndLogOfEachHost) {
    struct Case {
        const char* name;
        std::function<void(testing::ModuleRig<GuestHost>&, types::Device&)> stage;
    };
    const Case cases[] = {
        {"v2_host",
         [](testing::ModuleRig<GuestHost>& rig, types::Device& host) {
             StageV2(*rig.connector);
             // Major version 10 is past 8, so this host reads the v2 namespace and cpu_v2.
             host.OSVersionNumber = "10.0.17763";
             rig.settings.VServerTask.EnableResourcesMonitoring = true;
             rig.settings.DiscoveryOptions.GiveHostnamePrecedence = true;
         }},
        {"v1_host",
         [](testing::ModuleRig<GuestHost>& rig, types::Device& host) {
             StageV1(*rig.connector);
             // The OS names no 2012 or 2016, and the major version is 6, so this host uses the
             // first namespace and cpu_v1.
             rig.module->OS = "Microsoft Windows Server 2008 R2 Datacenter";
             host.OSVersionNumber = "6.1.7601";
         }},
        {"v2_by_caption_powered_off_ignored",
         [](testing::ModuleRig<GuestHost>& rig, types::Device& host) {
             StageV2(*rig.connector);
             // The "2012" in the OS picks v2 even though the major version, 6, is not past 8.
             rig.module->OS = "Microsoft Windows Server 2012 R2 Standard";
             host.OSVersionNumber = "6.3.9600";
             // kB's EnabledState of 3 drops it from the guests once powered-off guests are
             // ignored.
             rig.settings.Ignore.IgnorePoweredOffVMS = true;
         }},
        {"systems_only",
         [](testing::ModuleRig<GuestHost>& rig, types::Device&) {
             // Only the systems answer, so every gathered class fails and each guest keeps only
             // its name, state and failed scores.
             rig.connector->classes["Msvm_ComputerSystem"] = Systems();
         }},
        {"no_systems", [](testing::ModuleRig<GuestHost>&, types::Device&) {}},
    };
    // Each case gets a fresh rig, so staged classes and recorded queries never carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ModuleRig<GuestHost> rig;
        rig.Make();
        types::Device host;
        c.stage(rig, host);
        const std::string want = Golden(std::string(c.name) + ".txt");
        ASSERT_FALSE(want.empty()) << "set-up: fixture of " << c.name << " missing";
        EXPECT_EQ(Collect(rig, host, c.name), want);
    }
}

// A disk's numbers take one sign of either kind, as every real number of a
// WMI row does; a second sign makes no number.
TEST(HyperVGuestsWhole, DiskNumbersTakeOneSignOfEitherKind) {
    testing::ModuleRig<GuestHost> rig;
    rig.Make();
    rig.connector->classes["Msvm_ComputerSystem"] = Systems();
    // The first two rows each carry one "+", and the third row has two signs.
    rig.connector->classes["Msvm_LogicalDisk"] = {
        {{"SystemName", kA}, {"NumberOfBlocks", "+2097152"}, {"BlockSize", "512"}},
        {{"SystemName", kA}, {"NumberOfBlocks", "4194304"}, {"BlockSize", "+512"}},
        {{"SystemName", kA}, {"NumberOfBlocks", "+-2097152"}, {"BlockSize", "512"}}};
    types::Device host;
    host.OSVersionNumber = "10.0.17763";
    const std::string out = Collect(rig, host, "disk_signs");
    // Only the first two rows count: 1 GiB plus 2 GiB gives hddcount 2 and hddsize 3.
    EXPECT_NE(out.find(R"("hddcount":2,"hddsize":3,)"), std::string::npos) << out;
}

}  // namespace
}  // namespace quillet::windows
