/*
 * Checks how the Windows collector turns staged WMI rows and command output into hardware parts
 * and discovery scores. PartsTest builds on CollectorTest and switches on every parts setting. Its
 * Parts helper runs CollectParts over a Stage and keeps the parts of one Type. Score reads a
 * recorded score, and Extra returns the JSON text of one extra-info field. Recorded row captures
 * from WmicRows sit beside hand-built rows, and one test cuts those captures to the columns
 * DetailRequests plans, which ties the plan to the readers; HardwareIdText and FillPortAddress are
 * tested directly as free functions.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/collector_test.h"
#include "pkg/agent-types/modules/windows/query_plan.h"
#include "pkg/agent-types/modules/windows/wmic_list_test.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::windows {
namespace {

using testing::Stage;
using windata::WMIRow;

class PartsTest : public testing::CollectorTest {
  protected:
    // In the plan, the disk, HBA and video requests need PartsInfo as well as their own switch,
    // and MemorySwitchOffRecordsNoMemoryScore shows MemoryInfo gating the memory parts, so each
    // switch must be on for the tests below to see parts; a test may turn one off again before it
    // loads.
    PartsTest() {
        auto& ge = settings.GetElements;
        ge.PartsInfo = ge.CPUInfo = ge.GPUInfo = ge.MemoryInfo = ge.HddInfo = ge.HbaInfo = true;
    }
    // The collector runs once over the stage, and only parts whose Type equals the given text are
    // moved out, in collector order; a type that nothing produces gives an empty vector, which
    // several tests assert.
    std::vector<types::Part> Parts(Stage s, const std::string& type) {
        std::vector<types::Part> out;
        for (types::Part& p : Load(std::move(s)).CollectParts()) {
            if (p.Type == type) out.push_back(std::move(p));
        }
        return out;
    }
};

// Every row shares one name, vendor text, socket "CPU #1", speed, stepping, architecture and
// status, and only the three counts vary; an empty threads text leaves the ThreadCount column out
// of the row altogether.
WMIRow Cpu(const std::string& cores, const std::string& logical, const std::string& threads) {
    WMIRow r = {{"Name", "Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz"},
                {"Manufacturer", " GenuineIntel "},
                {"SocketDesignation", "CPU #1"},
                {"MaxClockSpeed", "2101"},
                {"NumberOfCores", cores},
                {"NumberOfLogicalProcessors", logical},
                {"Stepping", "7"},
                {"Architecture", "9"},
                {"CpuStatus", "1"}};
    if (!threads.empty()) r["ThreadCount"] = threads;
    return r;
}

TEST_F(PartsTest, ProcessorThreads) {
    struct Case {
        std::string cores, logical, threads;
        int64_t wantCores, perCore, total;
        const char* hyperthreading;
        const char* coreThreadScore;
    };
    // Traced: 4/8/8 gives 8 threads over 4 cores, 2 per core. With ThreadCount absent both thread
    // values are 0 and the corethread score fails. A core count of 0, or one too large to read,
    // counts as one core, so 4 threads give 4 per core. 0/0/0 keeps 0 cores, 1 per core and 0
    // threads and still scores ok. Hyperthreading is true in exactly the cases where the logical
    // count exceeds the core count used.
    const std::vector<Case> cases = {
        {"4", "8", "8", 4, 2, 8, "true", "ok"},
        {"4", "4", "4", 4, 1, 4, "false", "ok"},
        {"4", "8", "", 4, 0, 0, "true", "failed"},
        {"0", "4", "4", 1, 4, 4, "true", "ok"},  // no core count: one core
        {"0", "0", "0", 0, 1, 0, "false", "ok"},
        {"99999999999999999999", "8", "8", 1, 8, 8, "true", "ok"},  // out of range: 0
    };
    for (const Case& c : cases) {
        Stage s;
        s.wmi["Win32_Processor"] = {Cpu(c.cores, c.logical, c.threads)};
        std::vector<types::Part> cpus = Parts(s, "CPU");
        ASSERT_EQ(cpus.size(), 1u);
        const types::Part& p = cpus[0];
        // Labels each failure with the three input texts, so the missing-ThreadCount case shows as
        // "4/8/".
        std::string what = c.cores + "/" + c.logical + "/" + c.threads;
        EXPECT_EQ(p.CoresPerSocket, c.wantCores) << what;
        EXPECT_EQ(p.ThreadsPerCore, c.perCore) << what;
        EXPECT_EQ(p.TotalThreads, c.total) << what;
        EXPECT_EQ(Extra(p.ExtraInfo, "hyperthreading_enabled"), c.hyperthreading) << what;
        EXPECT_EQ(Score("device.corethread"), c.coreThreadScore) << what;
        // The processor count score stays ok in every case, including the zero and unreadable
        // counts.
        EXPECT_EQ(Score("device.cpucount"), "ok");
    }
}

// Three sockets exercise the text mappings: two vendor texts and one the collector does not know,
// three socket name shapes, an absent CpuStatus and an unknown architecture code.
TEST_F(PartsTest, ProcessorFields) {
    Stage s;
    WMIRow amd = Cpu("8", "16", "16");
    amd["Manufacturer"] = "AuthenticAMD";
    amd["SocketDesignation"] = "CPU1";
    amd["PartNumber"] = " 100-000000 ";
    amd["Family"] = "107";
    amd["VirtualizationFirmwareEnabled"] = "TRUE";
    WMIRow other = Cpu("2", "2", "2");
    other["Manufacturer"] = "CentaurHauls";
    other["SocketDesignation"] = "CPU socket 1";
    other.erase("CpuStatus");
    other["Architecture"] = "42";
    s.wmi["Win32_Processor"] = {Cpu("4", "8", "8"), amd, other};
    std::vector<types::Part> cpus = Parts(s, "CPU");
    ASSERT_EQ(cpus.size(), 3u);
    // The padded vendor text of Cpu still maps to a short name, while the unknown vendor of the
    // third row gives an empty Manufacturer.
    EXPECT_EQ(cpus[0].Manufacturer, "Intel");
    // The socket number is read after the number sign: "CPU #1" gives socket 1, while "CPU1" and
    // "CPU socket 1", which have none, both give socket 0.
    EXPECT_EQ(cpus[0].Slot, "CPU.Socket.1");
    EXPECT_EQ(cpus[0].CPUSpeed, 2101);
    EXPECT_EQ(cpus[0].Stepping, 7);
    EXPECT_EQ(cpus[0].Assignment, "device");
    EXPECT_EQ(cpus[0].ModelNumber, "cpu");
    EXPECT_TRUE(cpus[0].AddPartDetails);
    // Extra gives the field's JSON text, so string values carry quotes and numbers and booleans do
    // not; an architecture code with no known text gives "Unknown", as cpus[2] shows.
    EXPECT_EQ(Extra(cpus[0].ExtraInfo, "architecture"), "\"x64 (64-bit)\"");
    EXPECT_EQ(Extra(cpus[0].ExtraInfo, "cpu_status"), R"("CPU Enabled")");
    // The first row has no VirtualizationFirmwareEnabled column and reads as false, while the
    // "TRUE" text of the second row reads as true.
    EXPECT_EQ(Extra(cpus[0].ExtraInfo, "VirtualizationFirmwareEnabled"), "false");
    EXPECT_EQ(Extra(cpus[0].ExtraInfo, "number_of_logical_processors"), "8");
    EXPECT_EQ(cpus[1].Manufacturer, "AMD");
    EXPECT_EQ(cpus[1].Slot, "CPU.Socket.0");
    // The part keeps the part number exactly as given, padding included, while the extra field
    // holds it trimmed.
    EXPECT_EQ(cpus[1].PartNumber, " 100-000000 ");
    EXPECT_EQ(Extra(cpus[1].ExtraInfo, "part_number"), R"("100-000000")");
    EXPECT_EQ(Extra(cpus[1].ExtraInfo, "cpu_family_number"), "107");
    EXPECT_EQ(Extra(cpus[1].ExtraInfo, "VirtualizationFirmwareEnabled"), "true");
    EXPECT_EQ(cpus[2].Manufacturer, "");
    EXPECT_EQ(cpus[2].Slot, "CPU.Socket.0");
    // Without a CpuStatus column the extra field is still written, as an empty string.
    EXPECT_EQ(Extra(cpus[2].ExtraInfo, "cpu_status"), R"("")");
    EXPECT_EQ(Extra(cpus[2].ExtraInfo, "architecture"), R"("Unknown")");
}

// A recorded capture with two processors of different models: each keeps its own name, and their
// socket names give sockets 1 and 2.
TEST_F(PartsTest, RecordedMachineWithTwoDifferentProcessors) {
    Stage s;
    s.wmi["Win32_Processor"] =
        testing::WmicRows("wmi/glpi_2008-with-2-different-cpus-Win32_Processor.wmi");
    std::vector<types::Part> cpus = Parts(s, "CPU");
    ASSERT_EQ(cpus.size(), 2u);
    EXPECT_EQ(cpus[0].Name, "Intel(R) Xeon(R) CPU E5506 @ 2.13GHz");
    EXPECT_EQ(cpus[1].Name, "Intel(R) Xeon(R) CPU E5504 @ 2.00GHz");
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(cpus[i].Manufacturer, "Intel");
        EXPECT_EQ(cpus[i].Slot, "CPU.Socket." + std::to_string(i + 1));
        EXPECT_EQ(cpus[i].CoresPerSocket, 4);
        EXPECT_EQ(cpus[i].ThreadsPerCore, 1);
        EXPECT_EQ(cpus[i].TotalThreads, 4);
        EXPECT_EQ(cpus[i].Stepping, 0);
        // The capture's ProcessorId text is kept unchanged as a JSON string.
        EXPECT_EQ(Extra(cpus[i].ExtraInfo, "processor_Id"), R"("BFEBFBFF000106A5")");
    }
}

// The PATH run of the vendor tool fails with the shell's not-found message, so the first GPU's
// firmware can only come from the direct-path run. That run's CSV line follows the name, driver
// version, memory and uuid columns the plan asks for. gpuName lets a test blank the first
// controller's name.
Stage Video(const std::string& gpuName) {
    Stage s;
    s.exec["NvidiaSmi"] =
        "'nvidia-smi' is not recognized as an internal or external command,\r\noperable program";
    s.exec["NvidiaSmiDirectPath"] = "NVIDIA RTX A2000, 536.23, 6138 MiB, GPU-1234";
    s.wmi["Win32_VideoController"] = {{{"Name", gpuName},
                                       {"DriverVersion", "31.0.15.3623"},
                                       {"AdapterCompatibility", "NVIDIA"},
                                       {"PNPDeviceID", "PCI\\VEN_10DE&DEV_2531\\4&1"}},
                                      {{"Name", "Microsoft Basic Display Adapter"},
                                       {"DriverVersion", "10.0.19041.1"},
                                       {"AdapterCompatibility", "(Standard display types)"},
                                       {"PNPDeviceID", "PCI\\VEN_1414&DEV_008E\\3&2"}}};
    // Four PnP rows, one per filter: the GPU's own entry, which shares the controller's name and
    // device id; a nameless entry with a hardware-id list; an entry with Present false; and a
    // root-enumerated entry whose DeviceID alone starts with PCI\.
    s.wmi["Win32_PnPEntity"] = {
        {{"Name", "NVIDIA RTX A2000"},
         {"PNPDeviceID", "PCI\\VEN_10DE&DEV_2531\\4&1"},
         {"HardwareID", R"(["PCI\\VEN_10DE&DEV_2531&SUBSYS_1","PCI\\VEN_10DE&DEV_2531"])"},
         {"Present", "true"}},
        {{"Name", ""},
         {"Caption", "Intel(R) SMBus - A323"},
         {"Description", "Intel(R) SMBus - A323"},
         {"Manufacturer", "Intel"},
         {"PNPDeviceID", "PCI\\VEN_8086&DEV_A323&SUBSYS_0\\3&11"},
         {"HardwareID",
          R"(["PCI\\VEN_8086&DEV_A323&SUBSYS_0&REV_10","PCI\\VEN_8086&DEV_A323&SUBSYS_0","PCI\\VEN_8086&DEV_A323&REV_10","PCI\\VEN_8086&DEV_A323"])"},
         {"Present", "true"}},
        {{"Name", "Removed controller"},
         {"PNPDeviceID", "PCI\\VEN_8086&DEV_0001\\1"},
         {"HardwareID", "PCI\\VEN_8086&DEV_0001"},
         {"Present", "false"}},
        {{"Name", "Root-enumerated device"},
         {"PNPDeviceID", "ROOT\\SYSTEM\\0001"},
         {"DeviceID", "PCI\\VEN_1AF4&DEV_1000\\3&2"},
         {"CompatibleID", "PCI\\CC_0200"},
         {"Present", "true"}},
    };
    return s;
}

TEST_F(PartsTest, VideoControllersAndPciDevices) {
    // Every part that is not a GPU is counted as a PCI part, which holds because this stage yields
    // no other type.
    std::vector<types::Part> all = Load(Video("NVIDIA RTX A2000")).CollectParts();
    std::vector<types::Part> gpus, pcis;
    for (types::Part& p : all) (p.Type == "GPU" ? gpus : pcis).push_back(p);
    ASSERT_EQ(gpus.size(), 2u);
    // The first controller takes its firmware from the tool's driver version, not its WMI
    // DriverVersion. The second controller, which the tool line does not describe, keeps its WMI
    // value, and its generic adapter text gives an empty Manufacturer.
    EXPECT_EQ(gpus[0].Firmware, "536.23");
    EXPECT_EQ(gpus[0].Manufacturer, "NVIDIA");
    // The GPU serial is the controller's PNPDeviceID.
    EXPECT_EQ(gpus[0].SerialNumber, "PCI\\VEN_10DE&DEV_2531\\4&1");
    EXPECT_EQ(gpus[0].ModelNumber, "gpu");
    EXPECT_EQ(gpus[1].Firmware, "10.0.19041.1");
    EXPECT_EQ(gpus[1].Manufacturer, "");
    EXPECT_EQ(Score("device.gpumodel"), "ok");

    // The video controller and the removed device are not listed.
    ASSERT_EQ(pcis.size(), 2u);
    // The nameless entry falls back to its Caption, and its model number is its PNPDeviceID. Its
    // serial keeps two of the four hardware ids, the first and third, both ending in REV_10,
    // joined by a comma.
    EXPECT_EQ(pcis[0].Name, "Intel(R) SMBus - A323");
    EXPECT_EQ(pcis[0].ModelNumber, "PCI\\VEN_8086&DEV_A323&SUBSYS_0\\3&11");
    EXPECT_EQ(pcis[0].SerialNumber,
              "PCI\\VEN_8086&DEV_A323&SUBSYS_0&REV_10,PCI\\VEN_8086&DEV_A323&REV_10");
    EXPECT_TRUE(pcis[0].IsHardwareID);
    EXPECT_TRUE(pcis[0].PhysicalOnly);
    // Kept though its PNPDeviceID starts with ROOT; its DeviceID starts with PCI, which the plan's
    // Win32_PnPEntity condition also accepts. With no HardwareID the serial comes from
    // CompatibleID and IsHardwareID is false.
    EXPECT_EQ(pcis[1].Name, "Root-enumerated device");
    EXPECT_EQ(pcis[1].SerialNumber, "PCI\\CC_0200");
    EXPECT_FALSE(pcis[1].IsHardwareID);
    EXPECT_EQ(Score("parts.list"), "ok");
}

// With the controller named "", the GPU's own PnP entry is no longer dropped, which gives three
// PCI parts. The nameless SMBus entry is not dropped either, so an empty controller name matches
// no entry.
TEST_F(PartsTest, EmptyVideoControllerNameFiltersNoPciDevice) {
    std::vector<types::Part> pcis = Parts(Video(""), "PCI");
    EXPECT_EQ(pcis.size(), 3u);
}

TEST_F(PartsTest, NvidiaToolMissingEverywhere) {
    Stage s = Video("NVIDIA RTX A2000");
    // The direct-path run now fails with the same not-found message, so neither run gives a GPU
    // line.
    s.exec["NvidiaSmiDirectPath"] =
        "'\"C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe\"' is not recognized as "
        "an internal or external command";
    s.wmi.erase("Win32_VideoController");  // a later "ok" would replace the probe's score
    Load(s).CollectParts();
    // With both runs failing and no controller rows, the GPU model score stays partial.
    EXPECT_EQ(Score("device.gpumodel"), "partial");
}

// In these cases a bracketed list is split into pieces, quotes and escapes are removed, empty
// pieces are skipped and the rest are joined by commas. An id that is a prefix of the id before it
// is left out, so "A\B" after "A\B&C" disappears.
TEST(HardwareIdText, BracketedLists) {
    EXPECT_EQ(HardwareIdText(R"(["A\\B&C","A\\B"])"), "A\\B&C");
    EXPECT_EQ(HardwareIdText(R"(["x", "y"])"), "x,y");
    EXPECT_EQ(HardwareIdText(R"([ "x" , y ,, "xy"])"), "x,y,xy");  // not JSON: pieces
    // A list with no pieces, or a text without brackets, comes back unchanged.
    EXPECT_EQ(HardwareIdText("[]"), "[]");
    EXPECT_EQ(HardwareIdText("[ , ]"), "[ , ]");
    EXPECT_EQ(HardwareIdText("PCI\\VEN_1"), "PCI\\VEN_1");
}

// A recorded capture of two modules: the non-ASCII UTF-8 name passes through byte for byte, as do
// the "Undefined" maker and the part number with its trailing space.
TEST_F(PartsTest, RecordedMemoryModules) {
    Stage s;
    s.wmi["Win32_PhysicalMemory"] = testing::WmicRows("wmi/glpi_7-Win32_PhysicalMemory.wmi");
    std::vector<types::Part> ram = Parts(s, "RAM");
    ASSERT_EQ(ram.size(), 2u);
    for (const types::Part& p : ram) {
        EXPECT_EQ(p.Name, "M\xc3\xa9moire physique");
        EXPECT_EQ(p.Manufacturer, "Undefined");
        EXPECT_EQ(p.RAMSize, 2048);
        EXPECT_EQ(p.RamSpeed, "1600");
        EXPECT_EQ(p.Slot, "");  // "DIMM1" has no number sign
        EXPECT_EQ(p.SerialNumber, "0000000");
        EXPECT_EQ(p.PartNumber, "F3-12800CL9-2GBXL ");
        EXPECT_EQ(Extra(p.ExtraInfo, "form_factor"), R"("DIMM")");
    }
    EXPECT_EQ(Score("device.memory"), "ok");
}

// Serializing through each part's own WriteJson makes the comparison below cover every field a
// part writes, not only the ones other tests check.
std::string PartsJson(const std::vector<types::Part>& parts) {
    json::Writer w;
    w.BeginArray();
    for (const types::Part& p : parts) p.WriteJson(w);
    w.EndArray();
    return w.Take();
}

// The plan asks for every column that the processor and memory parts read:
// the rows of recorded machines, cut down to the planned columns, give the
// same parts as the whole rows.
TEST_F(PartsTest, PlannedColumnsAreEnoughForTheRecordedParts) {
    struct Case {
        std::string table;
        std::string fixture;
        std::string type;
    };
    const Case cases[] = {
        {"Win32_Processor", "wmi/glpi_2008-with-2-different-cpus-Win32_Processor.wmi", "CPU"},
        {"Win32_PhysicalMemory", "wmi/glpi_7-Win32_PhysicalMemory.wmi", "RAM"},
    };
    // The fixture's constructor switches decide which requests the plan holds; sidLookup only
    // controls the SidToUsers run, which this test does not look at.
    const std::vector<windata::Request> plan = DetailRequests(settings, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const windata::WMIQuery* query = nullptr;
        // If several requests had the table's key the last one would win; std::get requires the
        // matched request to hold a WMIQuery and throws otherwise.
        for (const windata::Request& r : plan) {
            if (windata::KeyOf(r) == c.table)
                query = std::get<std::shared_ptr<windata::WMIQuery>>(r).get();
        }
        ASSERT_NE(query, nullptr);
        const windata::WMIRows whole = testing::WmicRows(c.fixture);
        ASSERT_FALSE(whole.empty());
        windata::WMIRows cut;
        // Columns the plan names but a row lacks stay absent, so a cut row never gains a column.
        for (const WMIRow& row : whole) {
            WMIRow kept;
            for (const std::string& column : query->Columns) {
                if (auto it = row.find(column); it != row.end()) kept.emplace(column, it->second);
            }
            cut.push_back(std::move(kept));
        }
        // The capture holds columns the plan does not ask for, or the cut
        // would prove nothing.
        ASSERT_NE(cut, whole);

        Stage all;
        all.wmi[c.table] = whole;
        const std::vector<types::Part> fromWhole = Parts(all, c.type);
        ASSERT_FALSE(fromWhole.empty());
        Stage planned;
        planned.wmi[c.table] = cut;
        // Equal JSON shows the planned columns lose nothing the readers use; a reader that needed
        // an unplanned column would give a different part here.
        EXPECT_EQ(PartsJson(Parts(planned, c.type)), PartsJson(fromWhole));
    }
}

// Only the first of three rows gives a part. The second row's 524288 bytes are half of 1048576,
// the divisor that turns the first row's 8589934592 bytes into 8192. The third row lacks the type
// and form-factor columns.
TEST_F(PartsTest, MemoryModulesWithoutSerial) {
    Stage s;
    s.wmi["Win32_PhysicalMemory"] = {
        {{"Name", "Physical Memory"},
         {"Capacity", "8589934592"},
         {"Manufacturer", " Samsung "},
         {"DeviceLocator", "DIMM #3"},
         {"Speed", "0"},
         {"TypeDetail", "128"},
         {"FormFactor", "12"},
         {"ConfiguredClockSpeed", "2667"}},
        {{"Name", "Tiny"}, {"Capacity", "524288"}, {"TypeDetail", "128"}, {"FormFactor", "12"}},
        {{"Name", "No columns"}, {"Capacity", "8589934592"}, {"SerialNumber", "1"}},
    };
    std::vector<types::Part> ram = Parts(s, "RAM");
    ASSERT_EQ(ram.size(), 1u);
    EXPECT_EQ(ram[0].Name, "Physical Memory");
    // The padded maker is trimmed, a speed of "0" gives an empty speed text, and "DIMM #3" gives
    // slot 3 by its number sign.
    EXPECT_EQ(ram[0].Manufacturer, "Samsung");
    EXPECT_EQ(ram[0].RAMSize, 8192);
    EXPECT_EQ(ram[0].RamSpeed, "");
    EXPECT_EQ(ram[0].Slot, "DIMM.Slot.3");
    EXPECT_EQ(Extra(ram[0].ExtraInfo, "form_factor"), R"("SODIMM")");
    EXPECT_EQ(Extra(ram[0].ExtraInfo, "configured_clock_speed"), "2667");
}

// With MemoryInfo off, the staged memory rows give no RAM part and no memory score at all, not a
// failed one, while the processor rows are still scored.
TEST_F(PartsTest, MemorySwitchOffRecordsNoMemoryScore) {
    settings.GetElements.MemoryInfo = false;
    Stage s;
    s.wmi["Win32_PhysicalMemory"] = testing::WmicRows("wmi/glpi_7-Win32_PhysicalMemory.wmi");
    s.wmi["Win32_Processor"] = {Cpu("4", "8", "8")};
    EXPECT_TRUE(Parts(s, "RAM").empty());
    EXPECT_EQ(Score("device.memory"), "");
    EXPECT_EQ(Score("device.cpucount"), "ok");
}

// Six drives: two of one model with distinct serials, a serialless pair alike but for the drive
// name, one with an empty Size and one of 1000 bytes; the last two give no part, which leaves
// four.
TEST_F(PartsTest, Disks) {
    Stage s;
    WMIRow first = {{"Name", "\\\\.\\PHYSICALDRIVE0"},
                    {"Model", "WDC WD10EZEX-08WN4A0"},
                    {"Caption", ""},
                    {"SerialNumber", " WD-1 "},
                    {"Size", "1000202273280"},
                    {"InterfaceType", "IDE"},
                    {"SCSIBus", "0"},
                    {"SCSIPort", " 2 "}};
    WMIRow second = first;
    second["Name"] = "\\\\.\\PHYSICALDRIVE1";
    second["SerialNumber"] = "WD-2";
    WMIRow noSerial = {{"Name", "\\\\.\\PHYSICALDRIVE2"},
                       {"Model", "Disk A"},
                       {"Size", "137437904896"},  // 127.999 GiB
                       {"InterfaceType", "SCSI"}};
    WMIRow noSerialTwin = noSerial;
    noSerialTwin["Name"] = "\\\\.\\PHYSICALDRIVE3";
    WMIRow noSize = {{"Name", "\\\\.\\PHYSICALDRIVE4"}, {"Model", "Card reader"}, {"Size", ""}};
    WMIRow zero = {{"Name", "\\\\.\\PHYSICALDRIVE5"}, {"Model", "Zero"}, {"Size", "1000"}};
    s.wmi["Win32_DiskDrive"] = {first, second, noSerial, noSerialTwin, noSize, zero};
    std::vector<types::Part> disks = Parts(s, "HDD");
    ASSERT_EQ(disks.size(), 4u);
    std::map<std::string, int> names;
    // Counting name and serial pairs shows that both serialless drives survive as two parts and
    // that a drive without a serial gets its size appended to its name.
    for (const types::Part& d : disks) names[d.Name + "|" + d.SerialNumber]++;
    EXPECT_EQ(names, (std::map<std::string, int>{{"WDC WD10EZEX-08WN4A0|WD-1", 1},
                                                 {"WDC WD10EZEX-08WN4A0|WD-2", 1},
                                                 {"Disk A 127 GB|", 2}}));
    for (const types::Part& d : disks) {
        if (d.SerialNumber.empty()) {
            // 137437904896 bytes over 1073741824 is 127.999, cut to 127; the serial drives'
            // 1000202273280 bytes give 931 the same way.
            EXPECT_EQ(d.HDDSize, 127);
            EXPECT_EQ(d.HDDType, "SCSI");
            continue;
        }
        EXPECT_EQ(d.HDDSize, 931);
        EXPECT_EQ(d.HDDType, "IDE");
        EXPECT_EQ(d.HDDRPM, 7200);
        // The padded port text " 2 " still reads as 2.
        EXPECT_EQ(d.SCSIPort, 2);
        EXPECT_EQ(d.SCSIBus, 0);
        EXPECT_EQ(d.SCSITargetId, 0);  // present though unknown
        EXPECT_TRUE(d.AddPartDetails);
        EXPECT_EQ(d.ModelNumber, "storage");
    }
    EXPECT_EQ(Score("parts.hdd.list"), "ok");
}

// Two recorded captures are staged in turn on one stage: sixteen disks of one model, then a single
// NVMe disk whose serial keeps its trailing dot.
TEST_F(PartsTest, RecordedDisks) {
    Stage s;
    s.wmi["Win32_DiskDrive"] = testing::WmicRows("wmi/glpi_2008-Enterprise-Win32_DiskDrive.wmi");
    std::vector<types::Part> disks = Parts(s, "HDD");
    EXPECT_EQ(disks.size(), 16u);  // sixteen disks of one model
    s.wmi["Win32_DiskDrive"] = testing::WmicRows("wmi/glpi_latitude-7480-Win32_DiskDrive.wmi");
    disks = Parts(s, "HDD");
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].Name, "PC300 NVMe SK hynix 512GB");
    EXPECT_EQ(disks[0].SerialNumber, "ACE4_2E61_9000_7804.");
    EXPECT_EQ(disks[0].HDDSize, 476);
    EXPECT_EQ(disks[0].HDDType, "SCSI");
}

// A single drive with an empty Size gives no part, and an empty disk list scores failed.
TEST_F(PartsTest, NoDiskPartIsAFailedList) {
    Stage s;
    s.wmi["Win32_DiskDrive"] = {{{"Name", "x"}, {"Size", ""}}};
    EXPECT_TRUE(Parts(s, "HDD").empty());
    EXPECT_EQ(Score("parts.hdd.list"), "failed");
}

// Two adapters, and three port rows that all belong to the first adapter. The third row's
// Attributes cannot be read and adds no port, which leaves two ports on the one card.
TEST_F(PartsTest, HbaWithTwoPorts) {
    Stage s;
    s.wmi["MSFC_FCAdapterHBAAttributes"] = {
        {{"InstanceName", "PCI\\VEN_1077&DEV_2532\\4&1_0"},
         {"ModelDescription", "QLE2562"},
         {"Manufacturer", "QLogic Corporation"},
         {"SerialNumber", "RFC1234"}},
        {{"InstanceName", "PCI\\VEN_1077&DEV_2532\\4&2_0"},
         {"ModelDescription", "QLE2560"},
         {"SerialNumber", "RFC9999"}},
    };
    s.wmi["MSFC_FibrePortHBAAttributes"] = {
        // The local read: the attributes object with its array as a list text.
        {{"InstanceName", "PCI\\VEN_1077&DEV_2532\\4&1_0"},
         {"Attributes",
          R"({"PortSpeed":"8","PortState":"2","PortType":"5","PortWWN":"[\"32\",\"0\",\"0\",\"17\",\"13\",\"52\",\"0\",\"1\"]"})"}},
        // The computed columns of a remote read.
        {{"InstanceName", "PCI\\VEN_1077&DEV_2532\\4&1_0"},
         {"Attributes", ""},
         {"PortState", "6"},
         {"PortType", "20"},
         {"PortSpeed", "32768"},
         {"PortWWN", "[32,0,0,17,13,52,0,2]"}},
        {{"InstanceName", "PCI\\VEN_1077&DEV_2532\\4&1_0"}, {"Attributes", "garbage"}},
    };
    std::vector<types::Part> cards = Parts(s, "HBA Card");
    ASSERT_EQ(cards.size(), 1u);  // the second adapter has no port
    const types::Part& card = cards[0];
    EXPECT_EQ(card.Name, "QLE2562");
    EXPECT_EQ(card.Manufacturer, "QLogic Corporation");
    EXPECT_EQ(card.SerialNumber, "RFC1234");
    EXPECT_EQ(card.Assignment, "");
    ASSERT_EQ(card.Ports.size(), 2u);
    // Port and WWN are both the eight bytes written in hex, with 32 becoming 20 and 13 becoming
    // 0d, as FillPortAddress spells out below.
    EXPECT_EQ(card.Ports[0].Port, "200000110d340001");
    EXPECT_EQ(card.Ports[0].WWN, "200000110d340001");
    EXPECT_EQ(card.Ports[0].Speed, "4 Gbit");
    EXPECT_EQ(card.Ports[0].State, "Operational");
    EXPECT_EQ(card.Ports[0].Type, "Fabric");
    EXPECT_EQ(card.Ports[1].WWN, "200000110d340002");
    // A speed value the collector has no text for, 32768 here, gives an empty Speed rather than a
    // number.
    EXPECT_EQ(card.Ports[1].Speed, "");
    EXPECT_EQ(card.Ports[1].State, "Link Down");
    EXPECT_EQ(card.Ports[1].Type, "Private loop port");
    EXPECT_EQ(Score("parts.hba.list"), "ok");
}

// Each byte becomes two lowercase hex digits. The text may be a bracketed list, quoted or not, or
// bytes separated by spaces. Pieces that are not bytes are skipped and reported through the
// callback, whose calls are counted.
TEST(FillPortAddress, ElementForms) {
    struct Case {
        std::string text, port, wwn;
        int errors;
    };
    // An empty text gives nothing and one report, and "300", too large for a byte, gives nothing
    // and two.
    const std::vector<Case> cases = {
        {"[32,0,0,17,13,52,0,1]", "200000110d340001", "200000110d340001", 0},
        {R"(["32","0","255"])", "2000ff", "2000ff", 0},
        // One element of bytes apart, as a remote read joins the list: no
        // port bytes, the name bytes, and nothing wrong with it.
        {"32 0 0 17", "20000011", "20000011", 0},
        {"32 0 0 17 13 52 0 1", "200000110d340001", "200000110d340001", 0},
        {"[32 0 0 17 13 52 0 1]", "200000110d340001", "200000110d340001", 0},
        {"32 x 0", "2000", "2000", 1},  // the piece that is no byte, once
        {"300", "", "", 2},
        {"[32,x,256]", "20", "20", 4},
        {"", "", "", 1},
    };
    for (const Case& c : cases) {
        types::FCPort port;
        int errors = 0;
        // The callback receives each message; this test only counts the calls.
        FillPortAddress(c.text, port, [&](const std::string&) { ++errors; });
        EXPECT_EQ(port.Port, c.port) << c.text;
        EXPECT_EQ(port.WWN, c.wwn) << c.text;
        EXPECT_EQ(errors, c.errors) << c.text;
    }
}

// The base stage reports 1048576 bytes of memory; the detail stage's two processors and two 2048
// modules must replace that in the device record.
TEST_F(PartsTest, PartTotalsRaiseTheDevice) {
    Stage base;
    base.wmi["Win32_ComputerSystem"] = {{{"Name", "HOST1"}, {"TotalPhysicalMemory", "1048576"}}};
    Stage detail;
    detail.wmi["Win32_Processor"] = {Cpu("4", "8", "8"), Cpu("6", "12", "12")};
    detail.wmi["Win32_PhysicalMemory"] = testing::WmicRows("wmi/glpi_7-Win32_PhysicalMemory.wmi");
    // The stages are listed base first, and the module is rebuilt after they are set so that
    // GetPayload runs over them.
    connector->stages = {base, detail};
    module = std::make_unique<windowsModule>(&settings, connector);
    auto p = module->GetPayload();
    ASSERT_TRUE(p);
    // Two processor rows give CPUCount 2; CPUCore 6 matches the second row's six cores and
    // CoreThread 2 is 12 logical over 6; Memory 4096 is the two recorded 2048 modules together.
    EXPECT_EQ(p->Device.CPUCount, 2);
    EXPECT_EQ(p->Device.CPUCore, 6);
    EXPECT_EQ(p->Device.CoreThread, 2);
    EXPECT_EQ(p->Device.Memory, 4096);
    // No panic was counted while the payload was built.
    EXPECT_EQ(module->panics, 0);
}

}  // namespace
}  // namespace quillet::windows
