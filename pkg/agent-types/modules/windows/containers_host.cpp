// Hyper-V guests: each virtual machine of the host as a payload of its own,
// from the virtualization namespace of WMI.
#include "pkg/agent-types/modules/windows/containers_rows.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/modules/windows/wmi_class_query.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/time.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

namespace {

using hyperv::Contains;
using hyperv::Failed;
using hyperv::kWholeNumber;
using hyperv::NamesGuest;
using hyperv::Ok;
using hyperv::Partial;
using hyperv::Slots;
using types::DiscoveryScoreStatus;
using unicode::ParseInteger;
using windata::WMIRow;
using windata::WMIRows;

// The guests of one host. The computer systems are read first; while they are
// at hand the rows of every class that describes guests are gathered, each
// class once and into a slot of its own, and then each system that is a guest
// becomes a payload of its own.
class HyperVReader {
  public:
    HyperVReader(windowsModule& m, const types::Device& host)
        : m_(m), v2_(UsesV2(m.OS, host)), ns_(v2_ ? "virtualization\\v2" : "virtualization") {}

    std::vector<std::shared_ptr<types::Payload>> Read() {
        Score(m_.Connector->GetWMIData(
            Query("Msvm_ComputerSystem",
                  {"Caption", "Name", "ElementName", "EnabledState", "EnhancedSessionModeState"}),
            false, [this](const WMIRows& systems) {
                GatherSlots();
                for (const WMIRow& row : systems) {
                    if (auto guest = ReadGuest(row)) guests_.push_back(std::move(guest));
                }
                return Ok();
            }));
        return std::move(guests_);
    }

  private:
    // Windows Server 2012 and 2016, and every system whose major version is
    // past 8, keep their guests in the second namespace.
    static bool UsesV2(const std::string& os, const types::Device& host) {
        std::vector<std::string> version = utils::Split(host.OSVersionNumber, ".");
        int64_t major =
            version.empty() ? 0 : ParseInteger<int64_t>(version.front(), kWholeNumber).value_or(0);
        return Contains(os, "2012") || Contains(os, "2016") || major > 8;
    }

    windata::WMIQuery Query(const std::string& table, std::vector<std::string> columns) const {
        return WmiClassQuery(table, table, std::move(columns), ns_);
    }

    void Score(DiscoveryScoreStatus st) {
        m_.AddScore(false, st, {types::ScoreKeyContainersHypervList});
    }

    // The rows of one class into its slot; no rows is "partial".
    DiscoveryScoreStatus Gather(const std::string& slot, const windata::WMIQuery& q) {
        return m_.Connector->GetWMIData(q, false, [this, slot](const WMIRows& rows) {
            if (rows.empty()) return Partial();
            slots_[slot] = rows;
            return Ok();
        });
    }

    // The summary (whose status the host's score leaves out), the classes of
    // the guests' settings and devices, and the BIOS settings.
    void GatherSlots() {
        Gather("summary", Query("Msvm_SummaryInformation", {"Name", "NumberOfProcessors"}));
        Score(Ok());
        for (const auto& [slot, q] : SlotQueries()) Score(Gather(slot, q));
        Score(m_.Connector->GetWMIData(
            Query("Msvm_VirtualSystemSettingData", {"InstanceID", "BIOSGUID"}), false,
            [this](const WMIRows& rows) {
                bios_ = rows;
                return Ok();
            }));
    }

    // Each slot with the query that fills it, in the order they are read.
    std::vector<std::pair<std::string, windata::WMIQuery>> SlotQueries() const {
        std::vector<std::pair<std::string, windata::WMIQuery>> out;
        if (v2_) {
            out.emplace_back("cpu_v2",
                             Query("Msvm_ProcessorSettingData", {"InstanceID", "VirtualQuantity"}));
        } else {
            out.emplace_back("cpu_v1", Query("Msvm_ProcessorSettingData",
                                             {"InstanceID", "ProcessorsPerSocket", "SocketCount"}));
        }
        out.emplace_back("memory",
                         Query("Msvm_MemorySettingData", {"InstanceID", "VirtualQuantity"}));
        out.emplace_back("mac_emulated",
                         Query("Msvm_EmulatedEthernetPortSettingData", {"InstanceID", "Address"}));
        out.emplace_back("mac_synthetic",
                         Query("Msvm_SyntheticEthernetPortSettingData", {"InstanceID", "Address"}));
        out.emplace_back("proc", Query("Msvm_Processor", {"SystemName", "MaxClockSpeed"}));
        out.emplace_back("disks",
                         Query("Msvm_LogicalDisk", {"SystemName", "NumberOfBlocks", "BlockSize"}));
        out.emplace_back(
            "ips", Query("Msvm_GuestNetworkAdapterConfiguration", {"InstanceID", "IPAddresses"}));
        out.emplace_back("kec", Query("Msvm_KvpExchangeComponent",
                                      {"SystemName", "GuestIntrinsicExchangeItems"}));
        return out;
    }

    // The payload of a system that is a guest; none for the host itself and
    // for a guest that is off when those are left out.
    std::shared_ptr<types::Payload> ReadGuest(const WMIRow& row) {
        if (!Contains(Col(row, "Caption"), "Virtual Machine") &&
            Col(row, "EnhancedSessionModeState").empty())
            return nullptr;
        auto guest = std::make_shared<types::Payload>();
        guest->Prepare(*m_.Settings, nullptr, types::Time::Now());
        ReadNames(*guest, row);
        AddMonitoring(*guest);
        if (!ReadState(*guest, row)) return nullptr;
        ReadUuid(*guest);
        m_.GetVMDetails(*guest, slots_);
        return guest;
    }

    void ReadNames(types::Payload& guest, const WMIRow& row) {
        types::Device& d = guest.Device;
        d.VMName = Col(row, "Name");
        d.VMManagerIntID = d.VMName;
        d.Type = "virtual";
        d.VirtualSubtype = "hyper-v";
        d.Name = Col(row, "ElementName");
        if (m_.Settings->DiscoveryOptions.GiveHostnamePrecedence) d.NewName = d.Name;
        guest.Target.addScoreBase(false, Ok(), {types::ScoreKeyDeviceName});
    }

    void AddMonitoring(types::Payload& guest) {
        if (!m_.Settings->VServerTask.EnableResourcesMonitoring) return;
        auto info = std::make_shared<types::MonitoringInfo>();
        info->OSType = "hyperv";
        info->VMManagerIntID = guest.Device.VMName;
        guest.MonitoringInfo = std::move(info);
    }

    // Whether the guest runs; false for a guest that is off when those are
    // left out.
    bool ReadState(types::Payload& guest, const WMIRow& row) {
        if (Col(row, "EnabledState") == "2") {
            guest.Device.InService = "yes";
        } else if (m_.Settings->Ignore.IgnorePoweredOffVMS) {
            return false;
        } else {
            guest.Device.InService = "no";
        }
        guest.Target.addScoreBase(false, Ok(), {types::ScoreKeyDeviceInService});
        return true;
    }

    // The guest's UUID from the BIOS GUID of its settings (the last of its
    // rows decides).
    void ReadUuid(types::Payload& guest) {
        DiscoveryScoreStatus uuid = Failed();
        for (const WMIRow& b : bios_) {
            if (!NamesGuest(Col(b, "InstanceID"), guest.Device.VMName)) continue;
            std::string id = HyperVBiosUUID(Col(b, "BIOSGUID"));
            if (!id.empty()) {
                guest.Device.UUID = id;
                uuid = Ok();
            } else {
                uuid = Partial();
            }
        }
        guest.Target.addScoreBase(false, uuid, {types::ScoreKeyDeviceUuid});
    }

    windowsModule& m_;
    const bool v2_;
    const std::string ns_;
    Slots slots_;
    WMIRows bios_;
    std::vector<std::shared_ptr<types::Payload>> guests_;
};

}  // namespace

std::vector<std::shared_ptr<types::Payload>> windowsModule::CollectContainersInformation(
    types::Device& host) {
    using List = std::vector<std::shared_ptr<types::Payload>>;
    return Guarded(List{}, [&] { return HyperVReader(*this, host).Read(); });
}

}  // namespace quillet::windows
