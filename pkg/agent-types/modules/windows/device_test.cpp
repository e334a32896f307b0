/*
 * Tests the Windows device discovery module by giving a fake connector two staged batches of WMI
 * rows, registry values and command output, then checking the device fields, extra fields and
 * per-key scores on the payload that comes back. Run queues a base stage (computer system,
 * product, BIOS) and a detail stage (OS, processors, accounts, TPM and more), builds a fresh
 * module and calls GetPayload. The module therefore never carries state from one loop case to the
 * next, while the fixture's settings and connector are kept. Standalone tests call the module's
 * helpers directly for build revisions, memory rounding, processor totals and TPM booleans.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "pkg/agent-types/modules/windows/fake_connector_test.h"
#include "pkg/agent-types/modules/windows/module_rig_test.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/json/writer.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::FakeConnector;
using testing::ModuleRig;
using testing::ScoreOf;
using testing::Stage;
using windata::WMIRow;

// A workstation as WMI describes it: a Dell laptop in a domain.
WMIRow ComputerSystem() {
    // Total memory of 17058103296 bytes is 16267 whole megabytes, which the module rounds up to
    // 16384. DomainRole 1 gets the label Member Workstation.
    return {{"DNSHostName", "ws-042"},
            {"Name", "WS-042"},
            {"Manufacturer", "Dell Inc."},
            {"Model", "Latitude 7490"},
            {"TotalPhysicalMemory", "17058103296"},
            {"Domain", "corp.example.com"},
            {"DomainRole", "1"}};
}

// The base stage holds the three WMI classes that the fake connector answers in the first list,
// which RecordedWorkstation checks by its size.
Stage BaseStage() {
    Stage s;
    s.wmi["Win32_ComputerSystem"] = {ComputerSystem()};
    s.wmi["Win32_ComputerSystemProduct"] = {{{"UUID", "4c4c4544-0039-4410-8030-b4c04f4b4d32"}}};
    s.wmi["Win32_BIOS"] = {{{"SerialNumber", "9d40bp2"},
                            {"Manufacturer", "Dell Inc."},
                            {"SMBIOSBIOSVersion", "1.21.0"},
                            {"ReleaseDate", "20190517000000.000000+000"},
                            {"Version", "DELL   - 1072009"}}};
    return s;
}

// In the OS row, Name carries extra fields after '|' that the module drops. The +060 in
// LastBootUpTime is an offset in minutes. UBR 3803 from the registry becomes the fourth component
// of Version.
Stage DetailStage() {
    Stage s;
    s.wmi["Win32_OperatingSystem"] = {{{"Caption", "Microsoft Windows 10 Pro"},
                                       {"CSDVersion", ""},
                                       {"Manufacturer", "Microsoft Corporation"},
                                       {"SerialNumber", "00330-80000-00000-AA123"},
                                       {"Version", "10.0.19045"},
                                       {"Name", "Microsoft Windows 10 Pro|C:\\WINDOWS|\\Device"},
                                       {"OSArchitecture", "64-bit"},
                                       {"LastBootUpTime", "20240102030405.500000+060"}}};
    windata::NetRegistryData cv;
    cv.Properties = {{"UBR", "3803"},
                     {"EditionID", "Professional"},
                     {"CurrentVersion", "6.3"},
                     {"DisplayVersion", "22H2"}};
    s.registry["CurrentVersion"] = cv;
    s.wmi["Win32_Processor"] = {
        {{"MaxClockSpeed", "3600"}, {"NumberOfCores", "8"}, {"NumberOfLogicalProcessors", "16"}}};
    // One account is disabled and the other enabled; RecordedWorkstation expects
    // windows_local_admin_disabled to be true from these two rows.
    s.wmi["Win32_UserAccount"] = {
        {{"SID", "S-1-5-21-1-2-3-500"}, {"LocalAccount", "true"}, {"Disabled", "TRUE"}},
        {{"SID", "S-1-5-21-1-2-3-1001"}, {"LocalAccount", "true"}, {"Disabled", "FALSE"}}};
    // IsActivated is empty, so its InitialValue True is used. IsEnabled False wins over its
    // InitialValue True. The blank ManufacturerVersionFull20 leaves the manufacturer version to
    // come from ManufacturerVersion.
    s.wmi["Win32_Tpm"] = {{{"IsActivated", ""},
                           {"IsActivated_InitialValue", "True"},
                           {"IsEnabled", "False"},
                           {"IsEnabled_InitialValue", "True"},
                           {"SpecVersion", "2.0, 0, 1.38"},
                           {"ManufacturerVersionFull20", " "},
                           {"ManufacturerVersion", "7.2.1.0"}}};
    return s;
}

// The fixture gets settings, connector and module through ModuleRig. The constructor turns on the
// element groups these tests read, and a test may change settings further before calling Run.
class DeviceTest : public ::testing::Test, protected ModuleRig<FakeConnector> {
  protected:
    DeviceTest() {
        auto& ge = settings.GetElements;
        ge.SerialInfo = ge.BiosInfo = ge.OSDetails = ge.CPUInfo = ge.OtherData = ge.TpmInfo = true;
    }
    // Queues the base list, then the detail list, on the connector in the order GetPayload asks
    // for them. It replaces module on each call so that cases in a loop never share module state.
    // The returned payload is null when no device name could be read.
    std::shared_ptr<types::Payload> Run(Stage base, Stage detail) {
        connector->stages = {std::move(base), std::move(detail)};
        module = std::make_unique<windowsModule>(&settings, connector);
        return module->GetPayload();
    }
    // A whole pass keeps its scores on the payload's target.
    std::string Score(const types::Payload& p, const std::string& key) {
        return ScoreOf(p.Target, key);
    }
    static std::string Extra(const types::Device& d, const std::string& key) {
        auto it = d.ExtraFields.find(key);
        if (it == d.ExtraFields.end()) return "<none>";
        return json::Encode(it->second);
    }
};

// Nothing reads a batch's results once the payload is built: they are freed.
TEST_F(DeviceTest, TheBatchIsFreedOnceThePayloadIsBuilt) {
    // Exactly two lists were requested, and after the full pass the connector's WMI, registry and
    // exec caches must all be empty.
    auto p = Run(BaseStage(), DetailStage());
    ASSERT_TRUE(p);
    ASSERT_EQ(connector->lists.size(), 2u);
    EXPECT_EQ(connector->CachedWMI.Size(), 0u);
    EXPECT_EQ(connector->CachedRegistry.Size(), 0u);
    EXPECT_EQ(connector->CachedExec.Size(), 0u);
}

// The service list kept for the application discoverers goes with the batch;
// the payload keeps its own.
TEST_F(DeviceTest, TheKeptServiceListIsFreedOnceThePayloadIsBuilt) {
    // The constructor leaves ServicesInfo as it is, so it is set here to put a service into the
    // detail batch.
    settings.GetElements.ServicesInfo = true;
    Stage detail = DetailStage();
    detail.wmi["Win32_Service"] = {{{"Name", "Spooler"}, {"State", "Running"}}};
    auto p = Run(BaseStage(), std::move(detail));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Services.size(), 1u);
    EXPECT_EQ(p->Services[0].ServiceName, "Spooler");
    // The payload holds the service while the module's own list is empty afterwards.
    EXPECT_TRUE(module->Services.empty());
}

TEST_F(DeviceTest, RecordedWorkstation) {
    auto p = Run(BaseStage(), DetailStage());
    ASSERT_TRUE(p);
    const types::Device& d = p->Device;
    EXPECT_EQ(d.Name, "ws-042");
    EXPECT_EQ(d.Domain, "corp.example.com");
    EXPECT_EQ(d.Manufacturer, "Dell Inc.");
    EXPECT_EQ(d.Hardware, "Latitude 7490");
    // 16267 whole megabytes rounded up to the next multiple of 256 gives 16384.
    EXPECT_EQ(d.Memory, 16384);
    // The first three groups are byte-reversed (4c4c4544 → 44454C4C, 0039 → 3900, 4410 → 1044),
    // the last two keep their order, and everything is upper-cased.
    EXPECT_EQ(d.UUID, "44454C4C-3900-1044-8030-B4C04F4B4D32");
    EXPECT_EQ(d.SerialNumber, "9D40BP2");
    EXPECT_EQ(d.BIOSVersion, "1.21.0");
    EXPECT_EQ(d.BIOSVendor, "Dell Inc.");
    // Only the yyyymmdd part of the WMI datetime is kept, with dashes added.
    EXPECT_EQ(d.BIOSReleaseDate, "2019-05-17");
    EXPECT_EQ(d.OS, "Microsoft Windows 10 Pro");
    EXPECT_EQ(module->OS, d.OS);
    // CSDVersion is empty in the detail stage, so OSVersion stays empty and device.osver scores
    // partial below.
    EXPECT_EQ(d.OSVersion, "");
    EXPECT_EQ(d.OSManufacturer, "Microsoft Corporation");
    EXPECT_EQ(d.OSSerial, "00330-80000-00000-AA123");
    // Version 10.0.19045 with the registry UBR 3803 appended as a fourth component.
    EXPECT_EQ(d.OSVersionNumber, "10.0.19045.3803");
    // OSArchitecture "64-bit" gives 2; OperatingSystemForms shows that an empty architecture gives
    // 1.
    EXPECT_EQ(d.OSType, 2);
    EXPECT_EQ(d.CPUCount, 1);
    EXPECT_EQ(d.CPUCore, 8);
    // 16 logical processors over 8 cores gives 2 threads per core.
    EXPECT_EQ(d.CoreThread, 2);
    EXPECT_EQ(d.CPUPower, 3600);

    EXPECT_EQ(Extra(d, "domain"), R"("corp.example.com")");
    EXPECT_EQ(Extra(d, "domain_role_id"), "1");
    EXPECT_EQ(Extra(d, "domain_role"), R"("Member Workstation")");
    // The +060 minute offset is subtracted from 03:04:05, giving 02:04:05Z, and the .500000
    // fraction is kept as .5.
    EXPECT_EQ(Extra(d, "last_boot_time"), R"("2024-01-02T02:04:05.5Z")");
    EXPECT_EQ(Extra(d, "UBR"), R"("3803")");
    EXPECT_EQ(Extra(d, "EditionID"), R"("Professional")");
    EXPECT_EQ(Extra(d, "DisplayVersion"), R"("22H2")");
    EXPECT_EQ(Extra(d, "CurrentVersion"), R"("6.3")");
    EXPECT_EQ(Extra(d, "windows_local_admin_disabled"), "true");
    EXPECT_EQ(Extra(d, "tpm_activated"), "true");
    EXPECT_EQ(Extra(d, "tpm_enabled"), "false");
    EXPECT_EQ(Extra(d, "tpm_version"), R"("2.0, 0, 1.38")");
    EXPECT_EQ(Extra(d, "tpm_manufacturer_version"), R"("7.2.1.0")");

    // Every listed key must score ok. device.osver is checked on its own because the empty service
    // pack makes it partial.
    for (const char* key : {"device.name",         "device.domain",
                            "device.manufacturer", "device.hardware",
                            "device.memory",       "device.uuid",
                            "device.serial_no",    "device.bios_version",
                            "device.bios_vendor",  "device.bios_release_date",
                            "device.os",           "device.osmanufacturer",
                            "device.osserial",     "device.osrverno",
                            "device.ostype",       "device.last_boot_time",
                            "device.cpucount",     "device.cpucore",
                            "device.corethread",   "device.cpupower",
                            "miscellaneous",       "device.tpm"}) {
        EXPECT_EQ(Score(*p, key), "ok") << key;
    }
    // No service pack: the fact is missing, the read was partial.
    EXPECT_EQ(Score(*p, "device.osver"), "partial");
    EXPECT_EQ(module->panics, 0);

    // The base list is read before the detail list replaces it.
    ASSERT_EQ(connector->lists.size(), 2u);
    // The first list holds the three classes of the base stage.
    EXPECT_EQ(connector->lists[0].size(), 3u);
}

// Each case rewrites the role and domain in the base row. The raw domain always stays in the
// domain extra field, but Device.Domain is cleared and the score drops to partial in some cases.
TEST_F(DeviceTest, DomainRoles) {
    struct Case {
        std::string role, domain;
        std::string wantDomain, wantRole, wantScore;
    } cases[] = {
        {"5", "CORP", "CORP", R"("Primary Domain Controller")", "ok"},
        {"4", "CORP", "CORP", R"("Backup Domain Controller")", "ok"},
        {"3", "CORP", "CORP", R"("Member Server")", "ok"},
        {"2", "WORKGROUP", "", R"("Standalone Server")", "partial"},
        {"0", "WORKGROUP", "WORKGROUP", R"("Standalone Workstation")", "ok"},
        {"6", "CORP", "", "\"Unknown domain role (6.000000)\"", "partial"},
        {"x", "CORP", "", R"("Standalone Workstation")", "partial"},
        {"1", "", "", R"("Member Workstation")", "partial"},
    };
    // Role 2 with WORKGROUP clears the domain but role 0 keeps it. Role 6 gets a label that prints
    // the role as a floating number. "x" gets the role-0 label yet still clears the domain. An
    // empty domain is partial even for a member workstation.
    for (const Case& c : cases) {
        Stage base = BaseStage();
        base.wmi["Win32_ComputerSystem"][0]["DomainRole"] = c.role;
        base.wmi["Win32_ComputerSystem"][0]["Domain"] = c.domain;
        auto p = Run(base, DetailStage());
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Device.Domain, c.wantDomain) << c.role;
        EXPECT_EQ(Extra(p->Device, "domain_role"), c.wantRole) << c.role;
        EXPECT_EQ(Extra(p->Device, "domain"), "\"" + c.domain + "\"") << c.role;
        EXPECT_EQ(Score(*p, "device.domain"), c.wantScore) << c.role;
    }
}

// A virtual machine with an empty DNSHostName: the name falls back to Name, and the
// standalone-server role with WORKGROUP leaves Domain empty.
TEST_F(DeviceTest, HyperVGuestWithNameFallback) {
    Stage base = BaseStage();
    base.wmi["Win32_ComputerSystem"] = {{{"DNSHostName", ""},
                                         {"Name", "GUEST1"},
                                         {"Manufacturer", "Microsoft Corporation"},
                                         {"Model", "Virtual Machine"},
                                         {"TotalPhysicalMemory", "4294496256"},
                                         {"Domain", "WORKGROUP"},
                                         {"DomainRole", "2"}}};
    base.wmi["Win32_ComputerSystemProduct"] = {{{"UUID", "D8F3A2B1-C4E5-4F67-8901-23456789ABCD"}}};
    base.wmi["Win32_BIOS"] = {{{"SerialNumber", "3378-5520-9384-9911-4563-6574-18"},
                               {"Manufacturer", "Microsoft Corporation"},
                               {"SMBIOSBIOSVersion", "Hyper-V UEFI Release v4.1"},
                               {"ReleaseDate", "20230301000000.000000+000"}}};
    auto p = Run(base, DetailStage());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Device.Name, "GUEST1");
    EXPECT_EQ(p->Device.Manufacturer, "Microsoft Corporation");
    EXPECT_EQ(p->Device.Hardware, "Virtual Machine");
    // 4294496256 bytes is 4095 whole megabytes, rounded up to 4096.
    EXPECT_EQ(p->Device.Memory, 4096);
    EXPECT_EQ(p->Device.Domain, "");
    // An upper-case UUID is still byte-reversed in its first three groups (D8F3A2B1 → B1A2F3D8).
    EXPECT_EQ(p->Device.UUID, "B1A2F3D8-E5C4-674F-8901-23456789ABCD");
    EXPECT_EQ(p->Device.BIOSVersion, "Hyper-V UEFI Release v4.1");
    EXPECT_EQ(p->Device.BIOSReleaseDate, "2023-03-01");
}

// Each case replaces only the product UUID. Unlike the empty-group UUID in
// FaultInBasicStepSkipsItsRemainingReads, none of these may count a panic, and only an empty UUID
// lowers the score.
TEST_F(DeviceTest, UuidForms) {
    struct Case {
        std::string in, want, score;
    } cases[] = {
        // Four groups: only upper-cased.
        {"4c4c4544-0039-4410-8030b4c04f4b4d32", "4C4C4544-0039-4410-8030B4C04F4B4D32", "ok"},
        // No groups at all.
        {"03000200040005000006000700080009", "03000200040005000006000700080009", "ok"},
        // Blanks around groups are dropped before the byte order is turned.
        {"4C4C4544- 0039 -4410-8030-B4C04F4B4D32", "44454C4C-3900-1044-8030-B4C04F4B4D32", "ok"},
        // A group that is not hexadecimal comes out empty.
        {"4C4C45XX-0039-4410-8030-B4C04F4B4D32", "-3900-1044-8030-B4C04F4B4D32", "ok"},
        // More than five groups: the first five are kept.
        {"4C4C4544-0039-4410-8030-B4C04F4B4D32-77", "44454C4C-3900-1044-8030-B4C04F4B4D32", "ok"},
        {"", "", "partial"},
    };
    for (const Case& c : cases) {
        Stage base = BaseStage();
        base.wmi["Win32_ComputerSystemProduct"] = {{{"UUID", c.in}}};
        auto p = Run(base, DetailStage());
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Device.UUID, c.want) << c.in;
        EXPECT_EQ(Score(*p, "device.uuid"), c.score) << c.in;
        EXPECT_EQ(module->panics, 0) << c.in;
    }
}

// A fault inside the basic step (a UUID with an empty group, or no product
// row) ends that step only: the BIOS is not read, the rest goes on.
TEST_F(DeviceTest, FaultInBasicStepSkipsItsRemainingReads) {
    // Variant 0 gives a UUID with an empty second group, and variant 1 gives the product class no
    // row. Both must count exactly one panic.
    for (int variant = 0; variant < 2; ++variant) {
        Stage base = BaseStage();
        if (variant == 0) {
            base.wmi["Win32_ComputerSystemProduct"] = {
                {{"UUID", "4C4C4544--4410-8030-B4C04F4B4D32"}}};
        } else {
            base.wmi["Win32_ComputerSystemProduct"] = {};
        }
        auto p = Run(base, DetailStage());
        ASSERT_TRUE(p) << variant;
        EXPECT_EQ(module->panics, 1) << variant;
        EXPECT_EQ(p->Device.Name, "ws-042");
        // The serial and BIOS version come from Win32_BIOS, which is read after the UUID, so they
        // stay empty and record no score at all.
        EXPECT_EQ(p->Device.SerialNumber, "");
        EXPECT_EQ(p->Device.BIOSVersion, "");
        EXPECT_EQ(Score(*p, "device.serial_no"), "");
        // The detail list is still read, so the OS is filled in.
        EXPECT_EQ(p->Device.OS, "Microsoft Windows 10 Pro");
        types::DiscoveryTarget t;
        // The panic is reported as a single parse warning.
        module->FillErrorCounts(t);
        EXPECT_EQ(t.TotalParseWarnings, 1);
    }
}

TEST_F(DeviceTest, FailedComputerSystemGivesNoPayload) {
    Stage base = BaseStage();
    base.wmi.erase("Win32_ComputerSystem");
    // The computer system query fails instead of returning rows. GetPayload then returns null, but
    // module->payload still carries failed scores for the keys drawn from it.
    base.wmiErrors["Win32_ComputerSystem"] = result::Error("[access denied]");
    auto p = Run(base, DetailStage());
    EXPECT_FALSE(p);
    ASSERT_TRUE(module->payload);
    EXPECT_EQ(Score(*module->payload, "device.name"), "failed");
    EXPECT_EQ(Score(*module->payload, "device.memory"), "failed");
}

// Without a device name there is no payload, and so no result line: one log
// line says why, with the error of the WMI read when it failed.
TEST_F(DeviceTest, ADeviceWithoutANameIsLoggedWithItsCause) {
    struct Case {
        const char* name;
        // When error is set, the WMI read fails with it; when it is unset, the row has only a
        // blank name.
        std::optional<result::Error> error;  // else rows without a name
        const char* logged;
    };
    const Case cases[] = {
        {"the query timed out", result::Error("[timeout]"),
         "the device name could not be read: the WMI query of Win32_ComputerSystem failed: "
         "[timeout]; no payload is built"},
        {"no name in the row", std::nullopt,
         "the device name could not be read: Win32_ComputerSystem gave no name; no payload is "
         "built"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case logs to its own scratch directory, so the file from the earlier case cannot
        // satisfy the search.
        const std::string logDir =
            testsupport::ScratchDir(std::string("device_no_name_") + (c.error ? "error" : "row"));
        nvxlogger::Options opt;
        // Synchronous writes make the whole message readable from the file right after EndLogger.
        opt.synchronous = true;
        opt.unifiedLogFile = true;
        settings.Logger = nvxlogger::NvxLogger::NewLogger(logDir, "device", opt);
        ASSERT_TRUE(settings.Logger) << "set-up: the logger";
        Stage base = BaseStage();
        // A Name of one blank with no DNSHostName counts as no name.
        base.wmi["Win32_ComputerSystem"] = {{{"Name", " "}, {"Manufacturer", "Dell Inc."}}};
        if (c.error) {
            base.wmi.erase("Win32_ComputerSystem");
            base.wmiErrors["Win32_ComputerSystem"] = *c.error;
        }
        EXPECT_FALSE(Run(base, DetailStage()));
        settings.Logger->EndLogger();
        const std::string log = testsupport::ReadFile(logDir + "/device.log");
        const size_t at = log.find(c.logged);
        ASSERT_NE(at, std::string::npos) << log;
        // The message must come after an [ERROR] marker and must not be logged a second time after
        // it.
        EXPECT_NE(log.rfind("[ERROR]", at), std::string::npos) << log;
        EXPECT_EQ(log.find("could not be read", at + std::strlen(c.logged)), std::string::npos)
            << log;
    }
    settings.Logger = nullptr;
}

TEST_F(DeviceTest, RefusedBaseListGivesNoPayload) {
    // The connector refuses the base list, so the detail list is never requested.
    connector->refuseBase = true;
    auto p = Run(BaseStage(), DetailStage());
    EXPECT_FALSE(p);
    EXPECT_EQ(connector->lists.size(), 1u);
}

// Caption has a trailing blank and no R2, yet OS is taken from the part of Name before '|'.
// Without the registry entry no UBR is appended to 5.2.3790, and an empty architecture gives
// OSType 1.
TEST_F(DeviceTest, OperatingSystemForms) {
    Stage detail = DetailStage();
    auto& os = detail.wmi["Win32_OperatingSystem"][0];
    os["Caption"] = "Microsoft(R) Windows(R) Server 2003 Standard Edition ";
    os["Name"] = "Microsoft(R) Windows(R) Server 2003 Standard Edition R2|C:\\WINDOWS";
    os["OSArchitecture"] = "";
    os["Version"] = "5.2.3790";
    os["CSDVersion"] = "Service Pack 2";
    detail.registry.erase("CurrentVersion");
    auto p = Run(BaseStage(), detail);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Device.OS, "Microsoft(R) Windows(R) Server 2003 Standard Edition R2");
    EXPECT_EQ(p->Device.OSType, 1);
    EXPECT_EQ(p->Device.OSVersion, "Service Pack 2");
    EXPECT_EQ(p->Device.OSVersionNumber, "5.2.3790");
}

// The UBR is matched as a whole trailing component, not as a substring (the 4 inside 19045 does
// not count). A trailing dot gets no second dot, and an empty version stays empty.
TEST(BuildRevision, AppendedUnlessAlreadyTheFourthComponent) {
    struct Case {
        std::string version, ubr, want;
    } cases[] = {
        {"10.0.19045", "3803", "10.0.19045.3803"},
        {"10.0.19045", "4", "10.0.19045.4"},  // 4 occurs in the version text
        {"10.0.17763", "0", "10.0.17763.0"},
        {"10.0.19045.3803", "3803", "10.0.19045.3803"},
        {"10.0.", "5", "10.0.5"},
        {"", "5", ""},
    };
    for (const Case& c : cases) {
        std::string v = c.version;
        windowsModule::AppendBuildRevision(v, c.ubr);
        EXPECT_EQ(v, c.want) << c.version << " + " << c.ubr;
    }
}

// Bytes are cut to whole megabytes, then rounded up to a multiple of 256: 1073741825 is still
// 1024, while 1074790400 (1025 MB) becomes 1280. Exponent notation and one leading '+' parse; text
// that does not parse, and zero, give 0.
TEST(ClosestMemoryAssumption, RoundsWholeMegabytesUpTo256) {
    struct Case {
        std::string bytes;
        int64_t want;
    } cases[] = {
        {"17058103296", 16384},
        {"8589934592", 8192},
        {"1073741824", 1024},
        {"1073741825", 1024},
        {"1074790400", 1280},
        {"1.073741824E9", 1024},
        {"+1073741824", 1024},
        {"+-1073741824", 0},  // a second sign makes no number
        {"", 0},
        {"lots", 0},
        {"0", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(closestMemoryAssumption(c.bytes), c.want) << c.bytes;
}

// CountProcessors takes one row per processor. The cases expect the highest per-processor core
// count and threads per core rather than sums, and a power of 0 when MaxClockSpeed is absent.
TEST_F(DeviceTest, ProcessorTotals) {
    struct Case {
        windata::WMIRows rows;
        int64_t count, core, thread, power;
    } cases[] = {
        {{{{"NumberOfCores", "12"}, {"NumberOfLogicalProcessors", "24"}, {"MaxClockSpeed", "2400"}},
          {{"NumberOfCores", "12"},
           {"NumberOfLogicalProcessors", "24"},
           {"MaxClockSpeed", "2400"}}},
         2,
         12,
         2,
         2400},
        {{{{"NumberOfCores", "4"}, {"NumberOfLogicalProcessors", "4"}, {"MaxClockSpeed", "7000"}}},
         1,
         4,
         1,
         7000},
        // Each processor's threads per core come from its own cores.
        {{{{"NumberOfCores", "8"}, {"NumberOfLogicalProcessors", "16"}},
          {{"NumberOfCores", "4"}, {"NumberOfLogicalProcessors", "4"}}},
         2,
         8,
         2,
         0},
        {{{{"NumberOfCores", "4"}, {"NumberOfLogicalProcessors", "8"}},
          {{"NumberOfCores", "8"}, {"NumberOfLogicalProcessors", "8"}}},
         2,
         8,
         2,
         0},
        // Fewer logical processors than cores never gives 0.
        {{{{"NumberOfCores", "8"}, {"NumberOfLogicalProcessors", "4"}}}, 1, 8, 1, 0},
        {{}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        types::Device d;
        // A module is built here only to call CountProcessors; no stage is queued for it.
        windowsModule m(&settings, connector);
        m.CountProcessors(d, c.rows);
        EXPECT_EQ(d.CPUCount, c.count);
        EXPECT_EQ(d.CPUCore, c.core);
        EXPECT_EQ(d.CoreThread, c.thread);
        EXPECT_EQ(d.CPUPower, c.power);
    }
}

// The first key answers when it holds a boolean, in any letter case. An empty first key falls back
// to the second. When both keys are absent, the result is false.
TEST(ParseTpmBool, MethodAnswerFirst) {
    WMIRow row = {{"A", "TRUE"}, {"A0", "false"}, {"B", ""}, {"B0", "True"}, {"C", "x"}};
    EXPECT_TRUE(parseTpmBool(row, "A", "A0"));
    EXPECT_TRUE(parseTpmBool(row, "B", "B0"));
    EXPECT_FALSE(parseTpmBool(row, "C", "A0"));
    EXPECT_FALSE(parseTpmBool(row, "missing", "missing0"));
}

// No accounts and a failed TPM query: both extra fields are left out. The miscellaneous score
// stays ok, and the TPM records no score.
TEST_F(DeviceTest, AdministratorAndTpmAbsent) {
    Stage detail = DetailStage();
    detail.wmi["Win32_UserAccount"] = {};
    detail.wmi.erase("Win32_Tpm");
    detail.wmiErrors["Win32_Tpm"] = result::Error("[invalid namespace ]");
    auto p = Run(BaseStage(), detail);
    ASSERT_TRUE(p);
    EXPECT_EQ(Extra(p->Device, "windows_local_admin_disabled"), "<none>");
    EXPECT_EQ(Score(*p, "miscellaneous"), "ok");
    EXPECT_EQ(Extra(p->Device, "tpm_enabled"), "<none>");
    EXPECT_EQ(Score(*p, "device.tpm"), "");  // an absent source records nothing
}

// In the command output, a SID line is paired with the next non-blank line, trimmed of blanks. A
// last line left without a partner is dropped.
TEST_F(DeviceTest, AccountMapFromCommandOutput) {
    settings.DiscoveryOptions.DiscoverLastLogin = true;
    Stage detail = DetailStage();
    detail.exec["SidToUsers"] =
        "S-1-5-21-1-500\r\n  Administrator \r\n\r\nS-1-5-21-1-1001\r\nbob\r\nodd\r\n";
    auto p = Run(BaseStage(), detail);
    ASSERT_TRUE(p);
    std::map<std::string, std::string> want = {{"S-1-5-21-1-500", "Administrator"},
                                               {"S-1-5-21-1-1001", "bob"}};
    EXPECT_EQ(module->SidToUsers, want);
}

}  // namespace
}  // namespace quillet::windows
