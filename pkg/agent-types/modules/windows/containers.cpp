// One Hyper-V guest's fields and scores, from the rows gathered for all
// guests of the host.
#include "pkg/agent-types/modules/windows/containers_rows.h"
#include "pkg/agent-types/modules/windows/kvp_xml.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

namespace {

using hyperv::Failed;
using hyperv::kWholeNumber;
using hyperv::NamesGuest;
using hyperv::Ok;
using hyperv::Partial;
using hyperv::Slot;
using hyperv::Slots;
using hyperv::TextList;
using types::DiscoveryScoreStatus;
using unicode::ParseInteger;
using unicode::ParseReal;
using windata::WMIRow;
using windata::WMIRows;

// One guest's fields and scores from the slots of all guests. Each step reads
// one kind of row and scores its own key.
class GuestDetails {
  public:
    // vm_ is a copy of Device.VMName taken at construction. d_ aliases the guest's Device, so
    // every field set below lands in the payload.
    GuestDetails(types::Payload& guest, const Slots& slots, const nvxlogger::Logger& log)
        : guest_(guest), d_(guest.Device), slots_(slots), vm_(guest.Device.VMName), log_(log) {}

    // The order matters because keys repeat. ScoreKeyDeviceCpucount is scored twice by
    // ReadProcessors. ScoreKeyNetworkList is scored by ReadMacs, by ReadAddresses and by each
    // NetworkAddressIPv4 item.
    void Read() {
        ReadProcessors();
        ReadMemory();
        ReadMacs();
        ReadClockSpeed();
        ReadDisks();
        ReadAddresses();
        ReadExchangeItems();
    }

  private:
    // Every score goes to this guest's own target, never to the host's.
    void Score(DiscoveryScoreStatus st, const char* key) {
        guest_.Target.addScoreBase(false, st, {key});
    }

    // Walks a slot: each row of this guest through fn (which answers the
    // row's status); a row of another guest is "partial" unless a row of this
    // guest already answered "ok"; an empty slot keeps start ("failed", or the
    // status a slot before left).
    template <class F>
    DiscoveryScoreStatus Walk(const std::string& slot, const std::string& idColumn, bool exact,
                              DiscoveryScoreStatus start, F&& fn) {
        // A missing slot and an empty slot are the same here, because Slot answers null for both.
        const WMIRows* rows = Slot(slots_, slot);
        if (!rows) return start;
        DiscoveryScoreStatus st = start;
        bool filled = false;
        for (const WMIRow& row : *rows) {
            const std::string& id = Col(row, idColumn);
            // The summary names the guest by the whole Name, so it matches exactly. The other
            // classes use InstanceID or SystemName pieces, matched in any case by NamesGuest.
            if (exact ? id == vm_ : NamesGuest(id, vm_)) {
                st = fn(row);
                // Trace: rows of another guest, then this guest, then another guest answer
                // Partial, then Ok, then Ok again, since filled now holds. A later row of this
                // guest answering Partial would still overwrite st, because each row of this guest
                // sets it.
                filled = filled || st == Ok();
            } else if (!filled) {
                st = Partial();
            }
        }
        return st;
    }

    // Processors: the summary, then the settings of either namespace.
    void ReadProcessors() {
        // The summary always sets one CPU and one thread, with the processor count as cores. An
        // unreadable count leaves 0 cores and scores partial, as with kB's "two" in the tests.
        Score(Walk("summary", "Name", true, Failed(),
                   [&](const WMIRow& row) {
                       auto n = ParseInteger<int64_t>(Col(row, "NumberOfProcessors"), kWholeNumber);
                       d_.CPUCount = 1;
                       d_.CPUCore = n.value_or(0);
                       d_.CoreThread = 1;
                       return n ? Ok() : Partial();
                   }),
              types::ScoreKeyDeviceCpucount);
        // The cpu_v1 and cpu_v2 walks are chained. Only one of the two slots is ever gathered, so
        // the missing one passes the other's status through. Their result is scored a second time
        // under the CPU count key, and their values overwrite the summary's.
        DiscoveryScoreStatus settings =
            Walk("cpu_v1", "InstanceID", false, Failed(), [&](const WMIRow& row) {
                auto sockets = ParseInteger<int64_t>(Col(row, "SocketCount"), kWholeNumber);
                auto cores = ParseInteger<int64_t>(Col(row, "ProcessorsPerSocket"), kWholeNumber);
                // Example: SocketCount 2 and ProcessorsPerSocket 4 give CPUCount 2 and CPUCore 4.
                // A row with only SocketCount 1 gives CPUCount 1, CPUCore 0, and Partial.
                d_.CPUCount = sockets.value_or(0);
                d_.CPUCore = cores.value_or(0);
                d_.CoreThread = 1;
                return sockets && cores ? Ok() : Partial();
            });
        settings = Walk("cpu_v2", "InstanceID", false, settings, [&](const WMIRow& row) {
            auto n = ParseInteger<int64_t>(Col(row, "VirtualQuantity"), kWholeNumber);
            d_.CPUCount = 1;
            d_.CPUCore = n.value_or(0);
            d_.CoreThread = 1;
            return n ? Ok() : Partial();
        });
        Score(settings, types::ScoreKeyDeviceCpucount);
    }

    void ReadMemory() {
        Score(Walk("memory", "InstanceID", false, Failed(),
                   [&](const WMIRow& row) {
                       auto n = ParseInteger<int64_t>(Col(row, "VirtualQuantity"), kWholeNumber);
                       // An unreadable quantity still writes 0 to Memory, and the read scores
                       // partial.
                       d_.Memory = n.value_or(0);
                       return n ? Ok() : Partial();
                   }),
              types::ScoreKeyDeviceMemory);
    }

    // The emulated ports, then the synthetic ones.
    void ReadMacs() {
        // Every matching row scores Ok and adds a Mac, even when its Address is empty.
        auto mac = [&](const WMIRow& row) {
            types::Mac m;
            m.Address = Col(row, "Address");
            guest_.Macs.push_back(std::move(m));
            return Ok();
        };
        DiscoveryScoreStatus macs = Walk("mac_emulated", "InstanceID", false, Failed(), mac);
        // The synthetic walk starts from the emulated status, so a guest with only emulated ports
        // keeps that status.
        Score(Walk("mac_synthetic", "InstanceID", false, macs, mac), types::ScoreKeyNetworkList);
    }

    void ReadClockSpeed() {
        Score(Walk("proc", "SystemName", false, Failed(),
                   [&](const WMIRow& row) {
                       auto n = ParseInteger<int64_t>(Col(row, "MaxClockSpeed"), kWholeNumber);
                       d_.CPUPower = n.value_or(0);
                       return n ? Ok() : Partial();
                   }),
              types::ScoreKeyDeviceCpupower);
    }

    // Disks: counted over every row of this guest.
    void ReadDisks() {
        // Unlike Walk, rows of other guests never affect the status here.
        const WMIRows* rows = Slot(slots_, "disks");
        if (!rows) return Score(Failed(), types::ScoreKeyPartsHddList);
        double count = 0, size = 0;
        for (const WMIRow& row : *rows) {
            if (!NamesGuest(Col(row, "SystemName"), vm_)) continue;
            auto blocks = ParseReal(Col(row, "NumberOfBlocks"));
            auto blockSize = ParseReal(Col(row, "BlockSize"));
            // A row whose block count or block size does not parse is skipped, and it is not
            // counted.
            if (!blocks || !blockSize) continue;
            count += 1;
            // Sizes are summed in GiB. Example: 2097152 blocks of 512 bytes is 1 GiB, and 4194304
            // blocks of 512 bytes is 2 GiB, for a total of 3 across 2 disks.
            size += *blocks * *blockSize / (1024.0 * 1024.0 * 1024.0);
        }
        // A guest whose disks all report 0 blocks is counted but has size 0, so it scores partial
        // and keeps its old HddCount and HddSize.
        if (count <= 0 || size <= 0) return Score(Partial(), types::ScoreKeyPartsHddList);
        d_.HddCount = count;
        d_.HddSize = size;
        Score(Ok(), types::ScoreKeyPartsHddList);
    }

    void ReadAddresses() {
        // Each address in the row's JSON list is added, IPv6 ones included. A row whose list is
        // empty or unreadable answers partial.
        Score(Walk("ips", "InstanceID", false, Failed(),
                   [&](const WMIRow& row) {
                       bool any = false;
                       for (const std::string& address : TextList(Col(row, "IPAddresses"))) {
                           AddAddress(address);
                           any = true;
                       }
                       return any ? Ok() : Partial();
                   }),
              types::ScoreKeyNetworkList);
    }

    void AddAddress(const std::string& address) {
        types::IP ip;
        ip.Address = address;
        guest_.IPs.push_back(std::move(ip));
    }

    // Key-value exchange items of the guest.
    void ReadExchangeItems() {
        // With no "kec" slot nothing is scored at all, so the OS keys stay unscored rather than
        // failed.
        const WMIRows* rows = Slot(slots_, "kec");
        if (!rows) return;
        for (const WMIRow& row : *rows) {
            if (!NamesGuest(Col(row, "SystemName"), vm_)) continue;
            for (const std::string& text : TextList(Col(row, "GuestIntrinsicExchangeItems")))
                ReadExchangeItem(text);
        }
    }

    // One item's name and data; a text that does not read to its end is
    // logged, and what was read before the fault still counts.
    void ReadExchangeItem(const std::string& text) {
        auto item = ParseKec(text);
        // A parse failure is logged only when a logger is set.
        if (!item.ok() && log_)
            log_->Errorf("Failed XML Parsing item: %s, error: %+v", text, item.error());
        const std::string* name = nullptr;
        const std::string* data = nullptr;
        // When Name or Data appears more than once, the last occurrence wins.
        for (const kecProperty& p : item.value().Properties) {
            if (p.Name == "Name") name = &p.Value;
            if (p.Name == "Data") data = &p.Value;
        }
        // An item needs both a Name and a Data; for example, an item with only a Name is dropped
        // without a score.
        if (name && data) TakeExchangeItem(*name, *data);
    }

    // The items the guest's record takes; the others are left.
    void TakeExchangeItem(const std::string& name, const std::string& data) {
        // Names not listed here, such as ProcessorArchitecture, are ignored and score nothing.
        if (name == "OSName") {
            d_.OS = data;
            Score(Ok(), types::ScoreKeyDeviceOs);
        } else if (name == "OSVersion") {
            d_.OSVersionNumber = data;
            Score(Ok(), types::ScoreKeyDeviceOsrverno);
        } else if (name == "CSDVersion") {
            d_.OSVersion = data;
            Score(Ok(), types::ScoreKeyDeviceOsver);
        } else if (name == "OSArchitecture") {
            // Example: "64-bit" gives OSType 2, and "x86" gives 1.
            d_.OSType = data.find("64") != std::string::npos ? 2 : 1;
            Score(Ok(), types::ScoreKeyDeviceOstype);
        } else if (name == "NetworkAddressIPv4") {
            // Data with an 'l' in it, such as "link-local", adds no address but still scores the
            // network list Ok.
            if (data.find('l') == std::string::npos) AddAddress(data);
            Score(Ok(), types::ScoreKeyNetworkList);
        } else if (name == "FullyQualifiedDomainName") {
            // Each FullyQualifiedDomainName item appends an alias; repeats are not merged.
            d_.Aliases.push_back(data);
            Score(Ok(), types::ScoreKeyDeviceDomain);
        }
    }

    types::Payload& guest_;
    types::Device& d_;
    // slots_ is a reference, so the map passed to GetVMDetails must outlive Read.
    const Slots& slots_;
    const std::string vm_;
    const nvxlogger::Logger& log_;
};

}  // namespace

// Fills one guest's fields and scores from the slots gathered for every guest of the host.
void windowsModule::GetVMDetails(types::Payload& guest,
                                 const std::map<std::string, windata::WMIRows>& slots) {
    GuestDetails(guest, slots, Logger).Read();
}

}  // namespace quillet::windows
