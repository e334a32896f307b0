// The device record of the host, from the cached results of the two declared
// request lists.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/modules/windows/wmi_row.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/time.h"
#include "pkg/agent-types/utils/datetime.h"
#include "pkg/agent-types/utils/hex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/win_tools/domain_role.h"

namespace quillet::windows {

namespace {

using types::DiscoveryScoreStatus;
using unicode::ParseReal;
using windata::WMIRow;
using windata::WMIRows;
namespace sk = types;

// Answers the first row of a WMI result; an empty result throws, naming the class, so the step
// that asked stops there instead of reading past the end.
const WMIRow& FirstRow(const WMIRows& rows, const char* table) {
    // Intended: no row is a fault that ends the step at its guard.
    if (rows.empty()) throw std::out_of_range(std::string("no rows in ") + table);
    return rows.front();
}

// Carries the seconds, nanoseconds and UTC offset of a parsed WMI date over to the record's own
// time type unchanged.
types::Time ToTime(const utils::Time& t) {
    return types::Time::FromUnix(t.unixSeconds, t.nanosecond, t.offsetSeconds);
}

DiscoveryScoreStatus Partial() {
    return types::DiscoveryScorePartial;
}
DiscoveryScoreStatus Ok() {
    return types::DiscoveryScoreOK;
}

// The product UUID with its first three groups turned to little-endian byte
// order, when it has more than four groups.
std::string SystemUuid(const std::string& text) {
    // The text is upper-cased first, so every return below is in upper case, including the short
    // form with four or fewer dash-separated parts, which comes back otherwise untouched.
    std::string uuid = utils::ToUpper(text);
    std::vector<std::string> parts = utils::Split(uuid, "-");
    if (parts.size() <= 4) return uuid;
    std::vector<std::string> groups;
    for (const std::string& p : parts) {
        // Blank parts are dropped and the rest trimmed, so "A- -B" yields two groups, not three.
        if (!utils::IsBlank(p)) groups.push_back(utils::TrimSpace(p));
    }
    if (groups.size() < 5) {
        // Intended: a UUID of blank groups is a fault that ends the step at its guard.
        throw std::out_of_range("UUID " + uuid + " has fewer than five groups");
    }
    // Groups after the fifth are discarded before the swap, so a text with six groups still gives
    // a five-group UUID.
    groups.resize(5);
    return utils::ToUpper(utils::Join(utils::SwapGuidGroups(std::move(groups)), "-"));
}

// What the readers of the device record share: the module, the record and
// the elements asked for.
class DeviceReader {
  public:
    // Holds only references to the module, the record and the settings' element flags; each reader
    // is built for one Read call inside a guarded step and does not outlive it.
    DeviceReader(windowsModule& m, types::Device& d) : m_(m), d_(d), ge_(m.Settings->GetElements) {}

  protected:
    // A fact found: its score key is "ok".
    void Score(const char* key) { m_.AddScore(false, Ok(), {key}); }

    windowsModule& m_;
    types::Device& d_;
    const settings::GetElements& ge_;
};

// The basic collection of the device, one step per WMI class of the first
// request list. A fault of one step ends the whole collection at its guard.
class DeviceBasicReader : DeviceReader {
  public:
    using DeviceReader::DeviceReader;

    // The computer system is always read; the BIOS query runs when either serial or BIOS data is
    // asked for, and each of its parts is checked again against its own flag inside.
    void Read() {
        ReadComputerSystem();
        if (ge_.SerialInfo) ReadSystemProduct();
        if (ge_.SerialInfo || ge_.BiosInfo) ReadBios();
    }

  private:
    void ReadComputerSystem() {
        // The callback answers Partial; every fact it does find scores its own key as ok through
        // Score, while the status of the whole query goes to all five keys.
        DiscoveryScoreStatus st =
            m_.Connector->CachedWMIData("Win32_ComputerSystem", false, [this](const WMIRows& rows) {
                ComputerSystem(FirstRow(rows, "Win32_ComputerSystem"));
                return Partial();
            });
        m_.AddScore(
            true, st,
            {sk::ScoreKeyDeviceName, sk::ScoreKeyDeviceDomain, sk::ScoreKeyDeviceManufacturer,
             sk::ScoreKeyDeviceHardware, sk::ScoreKeyDeviceMemory});
    }

    void ComputerSystem(const WMIRow& row) {
        d_.Name = Col(row, "DNSHostName");
        // DNSHostName is preferred; Name is used only when the DNS name is empty.
        if (d_.Name.empty()) d_.Name = Col(row, "Name");
        if (!d_.Name.empty()) Score(sk::ScoreKeyDeviceName);
        Domain(row);
        if (!Col(row, "Manufacturer").empty()) {
            d_.Manufacturer = Col(row, "Manufacturer");
            Score(sk::ScoreKeyDeviceManufacturer);
        }
        if (!Col(row, "Model").empty()) {
            d_.Hardware = Col(row, "Model");
            Score(sk::ScoreKeyDeviceHardware);
        }
        if (!Col(row, "TotalPhysicalMemory").empty()) {
            // The WMI byte count becomes megabytes rounded up to a multiple of 256; a memory of
            // zero, as from an unreadable count, is stored but not scored.
            d_.Memory = closestMemoryAssumption(Col(row, "TotalPhysicalMemory"));
            if (d_.Memory > 0) Score(sk::ScoreKeyDeviceMemory);
        }
    }

    // The domain role in the extra fields; the domain itself when the role
    // is one of a member of a domain.
    void Domain(const WMIRow& row) {
        // An unreadable role still records role id 0 in the extra fields, but `role` stays empty,
        // so no domain is taken from it.
        std::optional<double> role = ParseReal(Col(row, "DomainRole"));
        double roleId = role.value_or(0);
        const std::string& domain = Col(row, "Domain");
        d_.SetExtraField("domain", json::Value(domain));
        d_.SetExtraField("domain_role_id", json::Value(roleId));
        d_.SetExtraField("domain_role", json::Value(win_tools::DomainRoleName(roleId)));
        // Role 2 is the one left out; only the five listed role ids make the domain count as the
        // device's domain.
        bool joined = roleId == 0 || roleId == 1 || roleId == 3 || roleId == 4 ||
                      roleId == 5;  // every role but "Standalone Server"
        if (role && joined && !domain.empty()) {
            d_.Domain = domain;
            Score(sk::ScoreKeyDeviceDomain);
        }
    }

    void ReadSystemProduct() {
        DiscoveryScoreStatus st = m_.Connector->CachedWMIData(
            "Win32_ComputerSystemProduct", false, [this](const WMIRows& rows) {
                const WMIRow& row = FirstRow(rows, "Win32_ComputerSystemProduct");
                // The UUID is upper-cased here and again inside SystemUuid; the query answers Ok
                // only when a UUID remains, else Partial.
                d_.UUID = utils::ToUpper(Col(row, "UUID"));
                d_.UUID = SystemUuid(d_.UUID);
                return d_.UUID.empty() ? Partial() : Ok();
            });
        m_.AddScore(false, st, {sk::ScoreKeyDeviceUuid});
    }

    void ReadBios() {
        DiscoveryScoreStatus st =
            m_.Connector->CachedWMIData("Win32_BIOS", false, [this](const WMIRows& rows) {
                const WMIRow& row = FirstRow(rows, "Win32_BIOS");
                // The serial is taken only when serial data is asked for, even though this query
                // also runs for BIOS data alone.
                if (ge_.SerialInfo && !Col(row, "SerialNumber").empty()) {
                    d_.SerialNumber = utils::ToUpper(Col(row, "SerialNumber"));
                    Score(sk::ScoreKeyDeviceSerialNo);
                }
                if (ge_.BiosInfo) Bios(row);
                return Partial();
            });
        m_.AddScore(true, st,
                    {sk::ScoreKeyDeviceSerialNo, sk::ScoreKeyDeviceBiosVersion,
                     sk::ScoreKeyDeviceBiosVendor, sk::ScoreKeyDeviceBiosReleaseDate});
    }

    void Bios(const WMIRow& row) {
        if (!Col(row, "SMBIOSBIOSVersion").empty()) {
            d_.BIOSVersion = Col(row, "SMBIOSBIOSVersion");
            Score(sk::ScoreKeyDeviceBiosVersion);
        }
        if (!Col(row, "Manufacturer").empty()) {
            d_.BIOSVendor = Col(row, "Manufacturer");
            Score(sk::ScoreKeyDeviceBiosVendor);
        }
        if (!Col(row, "ReleaseDate").empty()) {
            // An empty or unparsable release date leaves the field unset and its key unscored;
            // only the date part of the parsed time is kept.
            if (auto t = utils::WindowsDateTime(Col(row, "ReleaseDate"))) {
                d_.BIOSReleaseDate = ToTime(*t).DateText();
                Score(sk::ScoreKeyDeviceBiosReleaseDate);
            }
        }
    }
};

// The detailed collection of the device from the second request list: the
// operating system (its name, texts, type, last boot and the registry's
// version values), the processors, the other data and the TPM. A fault of
// one step ends the whole collection at its guard.
class DeviceDetailReader : DeviceReader {
  public:
    using DeviceReader::DeviceReader;

    void Read() {
        // The operating system query runs for OS details or for virtual machines; the other three
        // steps each depend on their own flag.
        if (ge_.OSDetails || ge_.VirtualMachines) ReadOperatingSystem();
        if (ge_.CPUInfo) ReadProcessors();
        if (ge_.OtherData) m_.collectOtherData(d_);
        if (ge_.TpmInfo) m_.collectTpmInfo(d_);
    }

  private:
    void ReadOperatingSystem() {
        DiscoveryScoreStatus st = m_.Connector->CachedWMIData(
            "Win32_OperatingSystem", false, [this](const WMIRows& rows) {
                OperatingSystem(FirstRow(rows, "Win32_OperatingSystem"));
                return Partial();
            });
        m_.AddScore(
            true, st,
            {sk::ScoreKeyDeviceOs, sk::ScoreKeyDeviceOsver, sk::ScoreKeyDeviceOsmanufacturer,
             sk::ScoreKeyDeviceOsserial, sk::ScoreKeyDeviceOsrverno, sk::ScoreKeyDeviceOstype});
    }

    // ReadCurrentVersion must come after OsTexts: it appends the build revision to the Version
    // column's text, and with an empty version nothing is appended.
    void OperatingSystem(const WMIRow& row) {
        OsName(row);
        OsTexts(row);
        OsType(row);
        LastBoot(row);
        ReadCurrentVersion();
    }

    // The caption; a Windows Server 2003 caption with its release (R2, R1)
    // from the name.
    void OsName(const WMIRow& row) {
        d_.OS = Col(row, "Caption");
        if (d_.OS.find("2003") != std::string::npos) {
            const std::string& name = Col(row, "Name");
            if (name.find("R2") != std::string::npos) {
                // The caption is trimmed before the suffix is added; R2 is checked before R1, so a
                // name holding both gets " R2".
                d_.OS = utils::TrimSpace(d_.OS) + " R2";
            } else if (name.find("R1") != std::string::npos) {
                d_.OS = utils::TrimSpace(d_.OS) + " R1";
            }
        }
        if (!d_.OS.empty()) {
            // The module keeps its own copy of the OS name alongside the record's.
            m_.OS = d_.OS;
            Score(sk::ScoreKeyDeviceOs);
        }
    }

    // The texts taken as they are: service pack, maker, serial number and
    // version number.
    void OsTexts(const WMIRow& row) {
        struct Text {
            const char* column;
            std::string* field;
            const char* key;
        };
        // Each column is copied to its field and scores its key only when non-empty; an empty
        // column leaves the field as it was.
        for (const Text& t :
             {Text{"CSDVersion", &d_.OSVersion, sk::ScoreKeyDeviceOsver},
              Text{"Manufacturer", &d_.OSManufacturer, sk::ScoreKeyDeviceOsmanufacturer},
              Text{"SerialNumber", &d_.OSSerial, sk::ScoreKeyDeviceOsserial},
              Text{"Version", &d_.OSVersionNumber, sk::ScoreKeyDeviceOsrverno}}) {
            if (!Col(row, t.column).empty()) {
                *t.field = Col(row, t.column);
                Score(t.key);
            }
        }
    }

    // 2 for a 64-bit system, else 1.
    void OsType(const WMIRow& row) {
        // The column only has to be present: an empty OSArchitecture still sets type 1 and scores
        // the key.
        if (Has(row, "OSArchitecture")) {
            d_.OSType = Col(row, "OSArchitecture").find("64") != std::string::npos ? 2 : 1;
            Score(sk::ScoreKeyDeviceOstype);
        }
    }

    void LastBoot(const WMIRow& row) {
        if (!Col(row, "LastBootUpTime").empty()) {
            if (auto t = utils::WindowsDateTime(Col(row, "LastBootUpTime"))) {
                // Unlike the BIOS date, the boot time is kept whole, as a UTC time record in the
                // extra fields.
                d_.SetExtraField("last_boot_time", json::Value::Record(ToTime(*t).UTC()));
                Score(sk::ScoreKeyDeviceLastBootTime);
            }
        }
    }

    // The registry's CurrentVersion values: the update build revision
    // completes the version number; the edition and display version go to
    // the extra fields.
    void ReadCurrentVersion() {
        // Empty registry values are skipped, so an empty UBR neither changes the version nor adds
        // an extra field.
        m_.Connector->CachedRegistryData(
            "CurrentVersion", false, [this](const windata::NetRegistryData& tree) {
                for (const auto& [name, value] : tree.Properties) {
                    if (value.empty()) continue;
                    if (name == "UBR") {
                        m_.AppendBuildRevision(d_.OSVersionNumber, value);
                        d_.SetExtraField("UBR", json::Value(value));
                    } else if (name == "EditionID" || name == "CurrentVersion" ||
                               name == "DisplayVersion") {
                        d_.SetExtraField(name, json::Value(value));
                    }
                }
                return Ok();
            });
    }

    void ReadProcessors() {
        DiscoveryScoreStatus st =
            m_.Connector->CachedWMIData("Win32_Processor", false, [this](const WMIRows& rows) {
                // The counting and scoring of each processor key are done by CountProcessors; the
                // callback only answers Partial.
                m_.CountProcessors(d_, rows);
                return Partial();
            });
        m_.AddScore(true, st,
                    {sk::ScoreKeyDeviceCpucount, sk::ScoreKeyDeviceCpucore,
                     sk::ScoreKeyDeviceCorethread, sk::ScoreKeyDeviceCpupower});
    }
};

}  // namespace

// Bytes to megabytes (integer division), then up to the next multiple of 256: 17079205888 bytes is
// 16288 MB, 16288/256 = 63.625, ceil 64, so 16384; text that does not parse gives 0.
int64_t closestMemoryAssumption(const std::string& bytes) {
    std::optional<double> v = ParseReal(bytes);
    if (!v) return 0;
    int64_t whole = IntegerPart(*v);
    int64_t megabytes = whole / 1048576;
    return static_cast<int64_t>(std::ceil(static_cast<double>(megabytes) / 256.0)) * 256;
}

// The current-value column is used when it reads "true" or "false" in any case; otherwise the
// initial-value column decides, and anything but "true" there gives false.
bool parseTpmBool(const WMIRow& row, const std::string& method, const std::string& initial) {
    std::string text = utils::ToLower(Col(row, method));
    if (text != "true" && text != "false") text = utils::ToLower(Col(row, initial));
    return text == "true";
}

types::Device windowsModule::CollectDeviceData() {
    return Guarded(types::Device{}, [this] { return collectDeviceData(); });
}

types::Device windowsModule::collectDeviceData() {
    types::Device device;
    // When prepareDataBase answers true the empty device is returned and nothing is collected.
    if (prepareDataBase()) return device;
    collectDeviceDataBasic(device);
    // A missing name is only logged here; the detailed collection still runs.
    if (utils::TrimSpace(device.Name).empty()) logNoDeviceName();
    prepareDataDetail();
    collectDeviceDataDetail(device);
    if (Settings->DiscoveryOptions.DiscoverLastLogin) {
        // The output is read as trimmed, non-empty lines taken in pairs, SID then user; a last
        // line without a partner is ignored, and a repeated SID keeps its later user.
        Connector->CachedExecData("SidToUsers", true, [this](const std::string& out) {
            std::vector<std::string> lines;
            for (const std::string& line : utils::SplitLinesAndRemoveEmpty(out)) {
                std::string t = utils::TrimSpace(line);
                if (!t.empty()) lines.push_back(std::move(t));
            }
            for (size_t i = 0; i + 1 < lines.size(); i += 2) SidToUsers[lines[i]] = lines[i + 1];
            return DiscoveryScoreStatus(types::DiscoveryScoreNop);
        });
    }
    return device;
}

// A device without a name gives no payload, so the pass ends without a
// result line: the log says why.
void windowsModule::logNoDeviceName() const {
    if (!Logger) return;
    // The cached error of the computer-system query decides which of the two messages is logged.
    const result::Error err = Connector->CachedWMIError("Win32_ComputerSystem");
    if (err) {
        Logger->Errorf(
            "the device name could not be read: the WMI query of Win32_ComputerSystem failed: "
            "%v; no payload is built",
            err);
    } else {
        Logger->Error(
            "the device name could not be read: Win32_ComputerSystem gave no name; no payload "
            "is built");
    }
}

void windowsModule::collectDeviceDataBasic(types::Device& d) {
    GuardedStep([&] { DeviceBasicReader(*this, d).Read(); });
}

void windowsModule::collectDeviceDataDetail(types::Device& d) {
    GuardedStep([&] { DeviceDetailReader(*this, d).Read(); });
}

void windowsModule::CountProcessors(types::Device& d, const WMIRows& rows) {
    // The first call with rows sets the count to the number of processor rows and defaults cores
    // and threads per core to 1; later calls leave the count alone once a core count is set.
    if (!rows.empty() && d.CPUCore == 0) {
        d.CPUCount = static_cast<int64_t>(rows.size());
        d.CPUCore = 1;
        d.CoreThread = 1;
        AddScore(false, Ok(), {sk::ScoreKeyDeviceCpucount});
    }
    for (const WMIRow& row : rows) {
        // The highest clock speed over all rows wins; each rise scores the power key again.
        int64_t speed = IntegerPart(ParseReal(Col(row, "MaxClockSpeed")).value_or(0));
        if (speed > 0 && d.CPUPower < speed) {
            d.CPUPower = speed;
            AddScore(false, Ok(), {sk::ScoreKeyDeviceCpupower});
        }
        int64_t cores = IntegerPart(ParseReal(Col(row, "NumberOfCores")).value_or(0));
        // Because of ">=", an equal core count on a later processor is taken and scored again.
        if (cores > 0 && cores >= d.CPUCore) {
            d.CPUCore = cores;
            AddScore(false, Ok(), {sk::ScoreKeyDeviceCpucore});
        }
        int64_t logical = IntegerPart(ParseReal(Col(row, "NumberOfLogicalProcessors")).value_or(0));
        if (logical > 0) {
            // Threads per core of this processor, from its own core count.
            int64_t ownCores = cores > 0 ? cores : d.CPUCore;
            // Threads per core use this row's cores when it has them: 16 logical over 8 cores
            // gives 2; 4 logical over 8 cores gives 0, raised to 1.
            int64_t perCore = ownCores > 0 ? logical / ownCores : 1;
            if (perCore < 1) perCore = 1;
            if (perCore >= d.CoreThread) {
                d.CoreThread = perCore;
                AddScore(false, Ok(), {sk::ScoreKeyDeviceCorethread});
            }
        }
        if (d.CPUPower > 6000) {
            d.CPUPower = 0;
            if (Has(row, "MaxClockSpeed") && speed > 0) d.CPUPower = speed;
        }
    }
}

// Appends the update build revision as a fourth part: "10.0.19045" with "3803" gives
// "10.0.19045.3803"; a version whose fourth part already equals it is left alone, and an empty
// version is never touched.
void windowsModule::AppendBuildRevision(std::string& version, const std::string& ubr) {
    if (version.empty()) return;
    std::vector<std::string> parts = utils::Split(version, ".");
    if (parts.size() == 4 && parts[3] == ubr) return;
    // A version already ending in "." gets no second dot.
    if (!utils::HasSuffix(version, ".")) version += ".";
    version += ubr;
}

void windowsModule::collectOtherData(types::Device& d) {
    DiscoveryScoreStatus st =
        Connector->CachedWMIData("Win32_UserAccount", true, [&](const WMIRows& rows) {
            for (const WMIRow& row : rows) {
                const std::string& sid = Col(row, "SID");
                // Only a local account whose SID starts with "S-1-5-" and ends with relative id
                // 500 counts; LocalAccount must read exactly "true", while Disabled is compared in
                // any case; with several matches the last one sets the field.
                if (Col(row, "LocalAccount") == "true" && utils::HasPrefix(sid, "S-1-5-") &&
                    utils::HasSuffix(sid, "-500")) {
                    d.SetExtraField("windows_local_admin_disabled",
                                    json::Value(utils::ToLower(Col(row, "Disabled")) == "true"));
                }
            }
            return Ok();
        });
    AddScore(false, st, {sk::ScoreKeyMiscellaneous});
}

void windowsModule::collectTpmInfo(types::Device& d) {
    DiscoveryScoreStatus st = Connector->CachedWMIData("Win32_Tpm", true, [&](const WMIRows& rows) {
        // Every row overwrites the same four fields, so with several TPM rows the last one wins.
        for (const WMIRow& row : rows) {
            d.SetExtraField("tpm_activated", json::Value(parseTpmBool(row, "IsActivated",
                                                                      "IsActivated_InitialValue")));
            d.SetExtraField("tpm_enabled",
                            json::Value(parseTpmBool(row, "IsEnabled", "IsEnabled_InitialValue")));
            d.SetExtraField("tpm_version", json::Value(Col(row, "SpecVersion")));
            // ManufacturerVersionFull20 is preferred; a blank value falls back to
            // ManufacturerVersion.
            const std::string& full = Col(row, "ManufacturerVersionFull20");
            d.SetExtraField(
                "tpm_manufacturer_version",
                json::Value(utils::IsBlank(full) ? Col(row, "ManufacturerVersion") : full));
        }
        return Ok();
    });
    AddScore(false, st, {sk::ScoreKeyDeviceTpm});
}

}  // namespace quillet::windows
