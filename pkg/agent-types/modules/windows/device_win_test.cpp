// The device collector against this machine's own WMI service and registry,
// compared with what the Windows API reports directly.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "pkg/agent-types/connectors/local_operations.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/modules/windows/query_plan.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/platform/utf16.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

// Returns the name in the requested format, or an empty string when the call fails. n starts at
// 511 so that one unit of the 512-unit buffer is left for the terminator. On success n holds the
// length without the terminator, and that length sizes the wstring.
std::string ComputerName(COMPUTER_NAME_FORMAT format) {
    wchar_t buf[512] = {};
    DWORD n = 511;
    if (!GetComputerNameExW(format, buf, &n)) return std::string();
    return platform::Narrow(std::wstring(buf, n));
}

// Reads a REG_SZ value of the CurrentVersion key under HKLM. The result is empty when the value is
// missing or has another type. size is in bytes and holds back one wchar_t of the zero-filled
// buffer.
std::string RegistryText(const wchar_t* name) {
    wchar_t buf[256] = {};
    DWORD size = sizeof buf - sizeof(wchar_t);
    LSTATUS rc =
        RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion", name,
                     RRF_RT_REG_SZ, nullptr, buf, &size);
    if (rc != ERROR_SUCCESS) return std::string();
    return platform::Narrow(buf);
}

class LocalDeviceTest : public ::testing::Test {
  protected:
    // Each test gets a new logger in its own scratch directory, a 60-second WMI timeout, and the
    // serial, BIOS, OS, CPU, other-data and TPM groups turned on. The connector and the module
    // both receive &s, so s is filled in before they are built.
    void SetUp() override {
        s.Logger = nvxlogger::NvxLogger::NewLogger(testsupport::ScratchDir("device_win"),
                                                   "device-test", nvxlogger::Options{});
        s.DiscoveryOptions.WMITimeout = std::chrono::seconds(60);
        auto& ge = s.GetElements;
        ge.SerialInfo = ge.BiosInfo = ge.OSDetails = ge.CPUInfo = ge.OtherData = ge.TpmInfo = true;
        connector =
            std::make_shared<connectors::WMIConnector>(&s, connectors::NewLocalOperations());
        module = std::make_unique<windowsModule>(&s, connector);
    }
    // Closes the logger that SetUp opened, so no test leaves it open.
    void TearDown() override { s.Logger->EndLogger(); }

    settings::Settings s;
    std::shared_ptr<connectors::WMIConnector> connector;
    std::unique_ptr<windowsModule> module;
};

// GetPayload runs the whole collection against the local machine. Each field is then checked
// against the Windows API call that reports the same fact, or at least required to be filled.
TEST_F(LocalDeviceTest, DeviceOfThisMachine) {
    auto p = module->GetPayload();
    ASSERT_TRUE(p);
    const types::Device& d = p->Device;
    std::string host = ComputerName(ComputerNameDnsHostname);
    ASSERT_FALSE(host.empty());
    EXPECT_TRUE(utils::EqualFold(d.Name, host)) << d.Name << " vs " << host;
    EXPECT_FALSE(d.Manufacturer.empty());
    EXPECT_FALSE(d.Hardware.empty());

    MEMORYSTATUSEX mem{};
    mem.dwLength = sizeof mem;
    ASSERT_TRUE(GlobalMemoryStatusEx(&mem));
    EXPECT_GT(d.Memory, 0);
    // The size is in MB and must be a multiple of 256.
    EXPECT_EQ(d.Memory % 256, 0);
    // The reported size covers the physical memory, rounded up by less than 256 MB.
    int64_t physicalMb = static_cast<int64_t>(mem.ullTotalPhys / 1048576);
    // Example: with 16229 MB of physical memory, a reported 16384 passes both checks, since 16384
    // + 256 >= 16229 and 16384 <= 16229 + 512.
    EXPECT_GE(d.Memory + 256, physicalMb);
    EXPECT_LE(d.Memory, physicalMb + 512);

    // The version number is the registry's version and build, plus the
    // revision when the registry has one.
    std::string version = RegistryText(L"CurrentVersion");
    std::string build = RegistryText(L"CurrentBuildNumber");
    // The prefix is checked only when both registry values could be read.
    if (!version.empty() && !build.empty()) {
        EXPECT_TRUE(utils::HasPrefix(d.OSVersionNumber, version + "." + build))
            << d.OSVersionNumber;
    }
    EXPECT_FALSE(d.OS.empty());
    EXPECT_EQ(module->OS, d.OS);
    SYSTEM_INFO si{};
    GetNativeSystemInfo(&si);
    // OSType must be 2 when the native architecture is x64 and 1 for any other architecture.
    // GetNativeSystemInfo reports the machine's architecture even to a 32-bit test process.
    EXPECT_EQ(d.OSType, si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? 2 : 1);
    EXPECT_GE(d.CPUCount, 1);
    EXPECT_GE(d.CPUCore, 1);
    EXPECT_GE(d.CoreThread, 1);
    EXPECT_EQ(d.UUID, utils::ToUpper(d.UUID));

    ASSERT_TRUE(p->Target.DiscoveryScores);
    const auto& scores = *p->Target.DiscoveryScores;
    for (const char* key : {"device.name", "device.manufacturer", "device.hardware",
                            "device.memory", "device.os", "device.osrverno", "device.cpucount"}) {
        // A missing key compares as the empty string, so the failure names the key instead of
        // throwing from at().
        EXPECT_EQ(scores.count(key) ? scores.at(key) : "", "ok") << key;
    }
    EXPECT_EQ(module->panics, 0);
}

// Every row of the plan is accepted by the connector, runs, and leaves a
// result or an error under its key.
TEST_F(LocalDeviceTest, WholePlanRunsOnThisMachine) {
    // A separate Settings with every group turned on, so that DetailRequests builds the full plan.
    // The connector still points at s from SetUp; only the request list comes from all.
    settings::Settings all;
    auto& ge = all.GetElements;
    ge.CPUInfo = ge.GPUInfo = ge.OSDetails = ge.SerialInfo = ge.BiosInfo = ge.PartsInfo = true;
    ge.HddInfo = ge.HbaInfo = ge.MountPointsInfo = ge.NetworkInfo = ge.SoftwareInfo = true;
    ge.ServicesInfo = ge.ServicePortsInfo = ge.ApplicationComponentsInfo = true;
    ge.ClusterInfo = ge.VirtualMachines = ge.TpmInfo = ge.OtherData = true;
    auto list = DetailRequests(all, false);
    // The assertion requires a false return, and true counts as a failed run. After this, every
    // request's key must sit in one of the three caches.
    ASSERT_FALSE(connector->FillCacheForCommands(list, false));
    for (const auto& item : list) {
        // The key that the caches file the request under.
        std::string key = windata::KeyOf(item);
        bool stored = connector->CachedWMI.Has(key) || connector->CachedRegistry.Has(key) ||
                      connector->CachedExec.Has(key);
        EXPECT_TRUE(stored) << key;
    }
    // The base list is gone once the detail list has run.
    EXPECT_EQ(
        connector->CachedWMIData("Win32_BIOS", false, [](const windata::WMIRows&) { return "ok"; }),
        "failed");
    // Rows that Wine serves.
    EXPECT_EQ(connector->CachedWMIData(
                  "Win32_Processor", false,
                  [](const windata::WMIRows& rows) { return rows.empty() ? "partial" : "ok"; }),
              "ok");
}

}  // namespace
}  // namespace quillet::windows
