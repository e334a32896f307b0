// Hyper-V guests: each virtual machine of the host as a payload of its own,
// from the virtualization namespace of WMI.
#include <charconv>
#include <optional>

#include "pkg/agent-types/modules/windows/kvp_xml.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/time.h"
#include "pkg/agent-types/utils/hex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/reader.h"

namespace quillet::windows {

namespace {

using types::DiscoveryScoreStatus;
using windata::WMIRow;
using windata::WMIRows;

bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// A row identifier that names the guest: the identifier itself, or one of its
// pieces between ":" and "\" ("Microsoft:<guest>\\<device>"), equal to the
// guest's identifier in any letter case.
bool NamesGuest(const std::string& id, const std::string& vm) {
    if (vm.empty()) return false;
    size_t start = 0;
    while (start <= id.size()) {
        size_t end = id.find_first_of(":\\", start);
        if (end == std::string::npos) end = id.size();
        if (utils::EqualFold(std::string_view(id).substr(start, end - start), vm)) return true;
        start = end + 1;
    }
    return false;
}

std::optional<int64_t> ReadInt(const std::string& text) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<double> ReadReal(const std::string& text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The texts of a JSON list of texts (how WMI arrays arrive); none otherwise.
std::vector<std::string> TextList(const std::string& jsonText) {
    std::vector<std::string> out;
    auto v = json::Parse(jsonText);
    if (!v.ok() || !v->AsList()) return out;
    for (const json::Value& item : *v->AsList()) {
        if (const std::string* s = item.AsString()) out.push_back(*s);
    }
    return out;
}

using Slots = std::map<std::string, WMIRows>;

const WMIRows* Slot(const Slots& slots, const std::string& name) {
    auto it = slots.find(name);
    return it != slots.end() && !it->second.empty() ? &it->second : nullptr;
}

DiscoveryScoreStatus Failed() {
    return types::DiscoveryScoreFailed;
}
DiscoveryScoreStatus Partial() {
    return types::DiscoveryScorePartial;
}
DiscoveryScoreStatus Ok() {
    return types::DiscoveryScoreOK;
}

}  // namespace

// The BIOS GUID of a guest in the byte order of the guest's own UUID: the
// first three groups byte-reversed, the last two as they are. Empty when no
// group is left.
std::string HyperVBiosUUID(const std::string& guid) {
    std::string text = guid;
    if (!text.empty() && text.front() == '{') text.erase(0, 1);
    if (!text.empty() && text.back() == '}') text.pop_back();
    std::vector<std::string> pieces;
    for (const std::string& piece : utils::Split(text, "-")) {
        std::string t = utils::TrimSpace(piece);
        if (!t.empty()) pieces.push_back(std::move(t));
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < pieces.size() && i < 5; ++i) {
        if (i == 0) {
            out.push_back(utils::LittleEndian(pieces[i], false));
        } else if (i < 3) {
            out.push_back(utils::LittleEndian(pieces[i], true));
        } else {
            out.push_back(pieces[i]);
        }
    }
    return utils::Join(out, "-");
}

std::vector<std::shared_ptr<types::Payload>> windowsModule::CollectContainersInformation(
    types::Device& host) {
    using List = std::vector<std::shared_ptr<types::Payload>>;
    return Guarded(List{}, [&] {
        List guests;
        std::vector<std::string> version = utils::Split(host.OSVersionNumber, ".");
        int64_t major = version.empty() ? 0 : ReadInt(version.front()).value_or(0);
        const bool v2 = Contains(OS, "2012") || Contains(OS, "2016") || major > 8;
        const std::string ns = v2 ? "virtualization\\v2" : "virtualization";
        const auto hostKey =
            std::vector<types::DiscoveryQualityField>{types::ScoreKeyContainersHypervList};

        auto query = [&](const std::string& table, std::vector<std::string> columns) {
            windata::WMIQuery q;
            q.Key = table;
            q.Table = table;
            q.Columns = std::move(columns);
            q.Namespace = ns;
            return q;
        };
        Slots slots;
        WMIRows bios;
        auto gather = [&](const std::string& slot, const windata::WMIQuery& q) {
            return Connector->GetWMIData(q, false, [&, slot](const WMIRows& rows) {
                if (rows.empty()) return Partial();
                slots[slot] = rows;
                return Ok();
            });
        };

        DiscoveryScoreStatus st = Connector->GetWMIData(
            query("Msvm_ComputerSystem",
                  {"Caption", "Name", "ElementName", "EnabledState", "EnhancedSessionModeState"}),
            false, [&](const WMIRows& systems) {
                gather("summary", query("Msvm_SummaryInformation", {"Name", "NumberOfProcessors"}));
                AddScore(false, Ok(), hostKey);
                std::vector<std::pair<std::string, windata::WMIQuery>> rest;
                if (v2) {
                    rest.emplace_back("cpu_v2", query("Msvm_ProcessorSettingData",
                                                      {"InstanceID", "VirtualQuantity"}));
                } else {
                    rest.emplace_back("cpu_v1",
                                      query("Msvm_ProcessorSettingData",
                                            {"InstanceID", "ProcessorsPerSocket", "SocketCount"}));
                }
                rest.emplace_back(
                    "memory", query("Msvm_MemorySettingData", {"InstanceID", "VirtualQuantity"}));
                rest.emplace_back("mac_emulated", query("Msvm_EmulatedEthernetPortSettingData",
                                                        {"InstanceID", "Address"}));
                rest.emplace_back("mac_synthetic", query("Msvm_SyntheticEthernetPortSettingData",
                                                         {"InstanceID", "Address"}));
                rest.emplace_back("proc", query("Msvm_Processor", {"SystemName", "MaxClockSpeed"}));
                rest.emplace_back("disks", query("Msvm_LogicalDisk",
                                                 {"SystemName", "NumberOfBlocks", "BlockSize"}));
                rest.emplace_back("ips", query("Msvm_GuestNetworkAdapterConfiguration",
                                               {"InstanceID", "IPAddresses"}));
                rest.emplace_back("kec", query("Msvm_KvpExchangeComponent",
                                               {"SystemName", "GuestIntrinsicExchangeItems"}));
                for (const auto& [slot, q] : rest) AddScore(false, gather(slot, q), hostKey);
                AddScore(
                    false,
                    Connector->GetWMIData(
                        query("Msvm_VirtualSystemSettingData", {"InstanceID", "BIOSGUID"}), false,
                        [&](const WMIRows& rows) {
                            bios = rows;
                            return Ok();
                        }),
                    hostKey);

                for (const WMIRow& row : systems) {
                    if (!Contains(Col(row, "Caption"), "Virtual Machine") &&
                        Col(row, "EnhancedSessionModeState").empty())
                        continue;
                    auto guest = std::make_shared<types::Payload>();
                    guest->Prepare(*Settings, nullptr, types::Time::Now());
                    types::Device& d = guest->Device;
                    d.VMName = Col(row, "Name");
                    d.VMManagerIntID = d.VMName;
                    d.Type = "virtual";
                    d.VirtualSubtype = "hyper-v";
                    d.Name = Col(row, "ElementName");
                    if (Settings->DiscoveryOptions.GiveHostnamePrecedence) d.NewName = d.Name;
                    types::DiscoveryTarget& t = guest->Target;
                    t.addScoreBase(false, Ok(), {types::ScoreKeyDeviceName});
                    if (Settings->VServerTask.EnableResourcesMonitoring) {
                        auto info = std::make_shared<types::MonitoringInfo>();
                        info->OSType = "hyperv";
                        info->VMManagerIntID = d.VMName;
                        guest->MonitoringInfo = std::move(info);
                    }
                    if (Col(row, "EnabledState") == "2") {
                        d.InService = "yes";
                    } else if (Settings->Ignore.IgnorePoweredOffVMS) {
                        continue;
                    } else {
                        d.InService = "no";
                    }
                    t.addScoreBase(false, Ok(), {types::ScoreKeyDeviceInService});

                    DiscoveryScoreStatus uuid = Failed();
                    for (const WMIRow& b : bios) {
                        if (!NamesGuest(Col(b, "InstanceID"), d.VMName)) continue;
                        std::string id = HyperVBiosUUID(Col(b, "BIOSGUID"));
                        if (!id.empty()) {
                            d.UUID = id;
                            uuid = Ok();
                        } else {
                            uuid = Partial();
                        }
                    }
                    t.addScoreBase(false, uuid, {types::ScoreKeyDeviceUuid});
                    GetVMDetails(*guest, slots);
                    guests.push_back(std::move(guest));
                }
                return Ok();
            });
        AddScore(false, st, hostKey);
        return guests;
    });
}

void windowsModule::GetVMDetails(types::Payload& guest,
                                 const std::map<std::string, windata::WMIRows>& slots) {
    types::Device& d = guest.Device;
    types::DiscoveryTarget& t = guest.Target;
    const std::string& vm = d.VMName;
    auto score = [&](DiscoveryScoreStatus st, const char* key) {
        t.addScoreBase(false, st, {key});
    };
    // Walks a slot: each row of this guest through fn (which answers the
    // row's status); a row of another guest is "partial" unless a row of this
    // guest already answered "ok"; an empty slot keeps start ("failed", or the
    // status a slot before left).
    auto walk = [&](const std::string& slot, const std::string& idColumn, bool exact,
                    DiscoveryScoreStatus start, auto&& fn) {
        const WMIRows* rows = Slot(slots, slot);
        if (!rows) return start;
        DiscoveryScoreStatus st = start;
        bool filled = false;
        for (const WMIRow& row : *rows) {
            const std::string& id = Col(row, idColumn);
            if (exact ? id == vm : NamesGuest(id, vm)) {
                st = fn(row);
                filled = filled || st == Ok();
            } else if (!filled) {
                st = Partial();
            }
        }
        return st;
    };

    // Processors: the summary, then the settings of either namespace.
    DiscoveryScoreStatus cpu = walk("summary", "Name", true, Failed(), [&](const WMIRow& row) {
        auto n = ReadInt(Col(row, "NumberOfProcessors"));
        d.CPUCount = 1;
        d.CPUCore = n.value_or(0);
        d.CoreThread = 1;
        return n ? Ok() : Partial();
    });
    score(cpu, types::ScoreKeyDeviceCpucount);
    DiscoveryScoreStatus cpuSettings =
        walk("cpu_v1", "InstanceID", false, Failed(), [&](const WMIRow& row) {
            auto sockets = ReadInt(Col(row, "SocketCount"));
            auto cores = ReadInt(Col(row, "ProcessorsPerSocket"));
            d.CPUCount = sockets.value_or(0);
            d.CPUCore = cores.value_or(0);
            d.CoreThread = 1;
            return sockets && cores ? Ok() : Partial();
        });
    cpuSettings = walk("cpu_v2", "InstanceID", false, cpuSettings, [&](const WMIRow& row) {
        auto n = ReadInt(Col(row, "VirtualQuantity"));
        d.CPUCount = 1;
        d.CPUCore = n.value_or(0);
        d.CoreThread = 1;
        return n ? Ok() : Partial();
    });
    score(cpuSettings, types::ScoreKeyDeviceCpucount);

    score(walk("memory", "InstanceID", false, Failed(),
               [&](const WMIRow& row) {
                   auto n = ReadInt(Col(row, "VirtualQuantity"));
                   d.Memory = n.value_or(0);
                   return n ? Ok() : Partial();
               }),
          types::ScoreKeyDeviceMemory);

    auto mac = [&](const WMIRow& row) {
        types::Mac m;
        m.Address = Col(row, "Address");
        guest.Macs.push_back(std::move(m));
        return Ok();
    };
    DiscoveryScoreStatus macs = walk("mac_emulated", "InstanceID", false, Failed(), mac);
    score(walk("mac_synthetic", "InstanceID", false, macs, mac), types::ScoreKeyNetworkList);

    score(walk("proc", "SystemName", false, Failed(),
               [&](const WMIRow& row) {
                   auto n = ReadInt(Col(row, "MaxClockSpeed"));
                   d.CPUPower = n.value_or(0);
                   return n ? Ok() : Partial();
               }),
          types::ScoreKeyDeviceCpupower);

    // Disks: counted over every row of this guest.
    if (const WMIRows* rows = Slot(slots, "disks")) {
        double count = 0, size = 0;
        for (const WMIRow& row : *rows) {
            if (!NamesGuest(Col(row, "SystemName"), vm)) continue;
            auto blocks = ReadReal(Col(row, "NumberOfBlocks"));
            auto blockSize = ReadReal(Col(row, "BlockSize"));
            if (!blocks || !blockSize) continue;
            count += 1;
            size += *blocks * *blockSize / (1024.0 * 1024.0 * 1024.0);
        }
        if (count > 0 && size > 0) {
            d.HddCount = count;
            d.HddSize = size;
            score(Ok(), types::ScoreKeyPartsHddList);
        } else {
            score(Partial(), types::ScoreKeyPartsHddList);
        }
    } else {
        score(Failed(), types::ScoreKeyPartsHddList);
    }

    score(walk("ips", "InstanceID", false, Failed(),
               [&](const WMIRow& row) {
                   bool any = false;
                   for (const std::string& address : TextList(Col(row, "IPAddresses"))) {
                       types::IP ip;
                       ip.Address = address;
                       guest.IPs.push_back(std::move(ip));
                       any = true;
                   }
                   return any ? Ok() : Partial();
               }),
          types::ScoreKeyNetworkList);

    // Key-value exchange items of the guest.
    const WMIRows* kecRows = Slot(slots, "kec");
    if (!kecRows) return;
    for (const WMIRow& row : *kecRows) {
        if (!NamesGuest(Col(row, "SystemName"), vm)) continue;
        for (const std::string& text : TextList(Col(row, "GuestIntrinsicExchangeItems"))) {
            auto item = ParseKec(text);
            if (!item.ok() && Logger)
                Logger->Errorf("Failed XML Parsing item: %s, error: %+v", text, item.error());
            const std::string* name = nullptr;
            const std::string* data = nullptr;
            for (const kecProperty& p : item.value().Properties) {
                if (p.Name == "Name") name = &p.Value;
                if (p.Name == "Data") data = &p.Value;
            }
            if (!name || !data) continue;
            if (*name == "OSName") {
                d.OS = *data;
                score(Ok(), types::ScoreKeyDeviceOs);
            } else if (*name == "OSVersion") {
                d.OSVersionNumber = *data;
                score(Ok(), types::ScoreKeyDeviceOsrverno);
            } else if (*name == "CSDVersion") {
                d.OSVersion = *data;
                score(Ok(), types::ScoreKeyDeviceOsver);
            } else if (*name == "OSArchitecture") {
                d.OSType = data->find("64") != std::string::npos ? 2 : 1;
                score(Ok(), types::ScoreKeyDeviceOstype);
            } else if (*name == "NetworkAddressIPv4") {
                if (data->find('l') == std::string::npos) {
                    types::IP ip;
                    ip.Address = *data;
                    guest.IPs.push_back(std::move(ip));
                }
                score(Ok(), types::ScoreKeyNetworkList);
            } else if (*name == "FullyQualifiedDomainName") {
                d.Aliases.push_back(*data);
                score(Ok(), types::ScoreKeyDeviceDomain);
            }
        }
    }
}

}  // namespace quillet::windows
