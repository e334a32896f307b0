// Preparation of a collected payload for delivery.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/module.h"
#include "pkg/agent-types/types/payload.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/agent-types/utils/virtual_machine.h"

namespace quillet::types {
namespace {

constexpr int64_t kPayloadVersion = 3;
constexpr int64_t kModuleOSAccuracy = 50;

template <class T, class Drop>
void DropIf(std::vector<T>& list, Drop drop) {
    std::vector<T> kept;
    kept.reserve(list.size());
    for (T& item : list) {
        if (!drop(item)) kept.push_back(std::move(item));
    }
    list = std::move(kept);
}

void FillTarget(DiscoveryTarget& t, const settings::Settings& s) {
    t.TaskID = s.VServerTask.ID;
    t.TaskType = s.VServerTask.TaskType;
    t.JobID = s.VServerTask.GetServicePortsOnly ? "" : s.VServerTask.JobID;
    t.Level = s.VServerTask.Level;
    t.Tool = s.ToolInfo.Tool;
    t.PortCheck = true;
    t.Authorization = true;
    t.SupportedOS = true;
    t.IsDiscoveryException = false;
    t.DiscoveryExceptionMessage.clear();
}

void AskModule(Payload& p, Module& module) {
    module.FillErrorCounts(p.Target);
    if (p.Device.OS.empty()) {
        p.Device.OS = module.GetOSString();
        p.Device.OSAccuracy = kModuleOSAccuracy;
    }
    const bool noSudo = module.GetNoSudo();
    const bool sudoer = module.GetSudoerStatus();
    const int64_t sudoCommands = module.GetSudoCmdCounter();
    if ((sudoCommands > 0 || sudoer) && !noSudo) {
        p.Target.IsSudoFailed = module.GetSudoFailed();
        if (*p.Target.IsSudoFailed) p.Target.SudoErrorMessage = module.GetSudoError();
    }
}

// The guests' devices, for the steps that treat them with the host's.
std::vector<Device*> GuestDevices(Payload& p) {
    std::vector<Device*> devices;
    for (const std::shared_ptr<Payload>& guest : p.Containers) {
        if (guest) devices.push_back(&guest->Device);
    }
    return devices;
}

// The device name in the configured format. The domain is compared with its
// surrounding dots removed, as it is written into the full name: a name that
// already ends in the domain is not qualified a second time.
void ApplyNameFormat(Device& d, int format) {
    if (format < 2 || format > 4) return;
    const std::string domain = utils::TrimChars(d.Domain, ".");
    const bool qualified = d.Name.find(domain) != std::string::npos;
    const std::string full = utils::TrimChars(d.Name, ".") + "." + domain;
    switch (format) {
        case 2:
            if (!qualified) d.Name = full;
            break;
        case 3:
            if (!qualified) d.Aliases.push_back(full);
            break;
        case 4:
            d.Aliases.push_back(d.Name);
            if (!qualified) d.Name = full;
            break;
    }
}

void JoinAliases(Device& d) {
    if (!d.Aliases.empty()) d.AliasesString = utils::Join(d.Aliases, ",");
}

void NarrowToServicePorts(Payload& p) {
    p.Services.clear();
    Device& d = p.Device;
    d.Type.clear();
    d.Memory = 0;
    d.OS.clear();
    d.OSType = 0;
    d.OSVersion.clear();
    d.OSVersionNumber.clear();
    d.CPUCore = 0;
    d.CPUCount = 0;
    d.CPUPower = 0;
    d.VirtualSubtype.clear();
    d.Manufacturer.clear();
    d.Hardware.clear();
    d.OSManufacturer.clear();
    d.CPUModel.clear();
    p.MonitoringInfo.reset();
}

void ApplyOSDetails(Device& d, bool osDetails) {
    if (!osDetails) {
        d.OS.clear();
        d.OSType = 0;
        d.OSManufacturer.clear();
        d.OSSerial.clear();
        d.OSVersion.clear();
        d.OSVersionNumber.clear();
    } else if (d.OSVersion.empty()) {
        d.OSVersion = "NVX_NULL";
    }
}

void DetectVirtual(Payload& p) {
    Device& d = p.Device;
    if (d.Manufacturer.empty()) {
        std::vector<std::string> macs;
        macs.reserve(p.Macs.size());
        for (const Mac& m : p.Macs) macs.push_back(m.Address);
        if (utils::IsVirtualMAC(macs).first) d.Type = "virtual";
    }
    if (d.Type == "virtual" && !d.VirtualSubtype.empty()) {
        d.Manufacturer.clear();
        d.Hardware.clear();
        return;
    }
    d.VirtualSubtype = utils::GetVirtualSubtype(d.Manufacturer, d.Hardware);
    if (!d.VirtualSubtype.empty()) {
        d.Type = "virtual";
        d.Manufacturer.clear();
        d.Hardware.clear();
    }
}

// The software ignore lists: the server's exact names, then the global lists
// of the device's platform when they are switched on.
void FilterSoftware(Payload& p, const settings::Settings& s) {
    const bool windowsOS = utils::InStringIC(p.Device.OS, "windows");
    std::vector<std::string> names = s.Ignore.IgnoredSoftware;
    std::vector<std::string> patterns;
    if (s.Ignore.UseSoftwareFile) {
        const auto& global = windowsOS ? s.Lists.WinSoftwareExact : s.Lists.LinuxSoftwareExact;
        names.insert(names.end(), global.begin(), global.end());
    }
    if (s.Ignore.UseSoftwarePatternFile) {
        patterns = windowsOS ? s.Lists.WinSoftwarePattern : s.Lists.LinuxSoftwarePattern;
    }
    if (!names.empty() || !patterns.empty()) p.ClearSoftware(patterns, names);
}

// No subnets when they are ignored; never the unspecified and link-local ones.
void FilterSubnets(Payload& p, const settings::Settings& s) {
    if (s.Ignore.IgnoreSubnets) p.Subnets.clear();
    DropIf(p.Subnets, [](const Subnet& n) {
        return utils::EqualFold(n.Network, "0.0.0.0") || utils::EqualFold(n.Network, "::") ||
               utils::EqualFold(n.Network, "fe80::");
    });
}

// The service ignore lists, each only when it is switched on.
void FilterServices(Payload& p, const settings::Settings& s) {
    const std::vector<std::string> empty;
    const std::vector<std::string>& names =
        s.Ignore.UseServiceNames ? s.Ignore.IgnoredServiceNames : empty;
    const std::vector<std::string>& cmdArgs =
        s.Ignore.UseServiceCmdArgs ? s.Ignore.IgnoredServiceCmdArgs : empty;
    if (!names.empty() || !cmdArgs.empty()) p.ClearServices(names, cmdArgs, s);
}

// Two services of a web server that agree in display name, service name, user
// and state are one: the first stays. Absent entries never match and stay.
void DeDuplicateWebServices(Payload& p) {
    auto same = [](const std::shared_ptr<ServiceData>& a, const std::shared_ptr<ServiceData>& b) {
        return a && b && a->DisplayName == b->DisplayName && a->ServiceName == b->ServiceName &&
               a->User == b->User && a->State == b->State;
    };
    for (WebServerData& web : p.AppWebServer) {
        std::vector<std::shared_ptr<ServiceData>> unique;
        for (std::shared_ptr<ServiceData>& svc : web.Services) {
            const bool seen = std::any_of(unique.begin(), unique.end(),
                                          [&](const auto& u) { return same(svc, u); });
            if (!seen) unique.push_back(std::move(svc));
        }
        web.Services = std::move(unique);
    }
}

// Each device keeps its name and domain as collected; with the option, the
// name loses its domain suffix.
void KeepRawNames(const std::vector<Device*>& devices, bool stripDomainSuffix) {
    for (Device* d : devices) {
        d->RawName = d->Name;
        d->RawDomain = d->Domain;
        if (stripDomainSuffix && !d->Name.empty()) d->Name = d->Name.substr(0, d->Name.find('.'));
    }
}

// The configured device defaults; the serial number and UUID, unless ignored,
// in upper case.
void ApplyDeviceDefaults(Device& d, const settings::Settings& s) {
    const settings::DefaultDevice& defaults = s.DefaultDevice;
    d.Tags = defaults.Tags;
    d.ServiceLevel = defaults.ServiceLevel;
    d.ObjectCategory = defaults.ObjectCategory;
    d.NewObjectCategory = defaults.NewObjectCategory;
    d.Customer = defaults.Customer;
    d.CustomerID = defaults.CustomerID;

    if (s.Ignore.IgnoreHostSerial) d.SerialNumber.clear();
    if (s.Ignore.IgnoreHostUUID) d.UUID.clear();
    d.SerialNumber = utils::ToUpper(d.SerialNumber);
    d.UUID = utils::ToUpper(d.UUID);
}

// No empty MAC addresses, no unspecified IP addresses; every address in the
// configured VRF group.
void CleanNetwork(Payload& p, const settings::Settings& s) {
    DropIf(p.Macs, [](const Mac& m) { return m.Address.empty(); });
    DropIf(p.IPs, [](const IP& ip) { return ip.Address == "::" || ip.Address == "0.0.0.0"; });
    for (IP& ip : p.IPs) {
        ip.VRFGroup = s.DefaultIP.VRFGroup;
        ip.VRFGroupID = s.DefaultIP.VRFGroupID;
    }
}

// Every software record in the configured initial group, when there is one.
void ApplySoftwareGroup(std::vector<SoftwareData>& software,
                        const settings::DefaultSoftware& defaults) {
    if (defaults.InitialType.empty()) return;
    for (SoftwareData& sw : software) {
        sw.SoftwareType = defaults.InitialType;
        sw.SoftwareTypeID = defaults.InitialTypeID;
    }
}

// A virtual device has no BIOS and no parts that only physical machines have.
void ClearPhysicalDetails(Payload& p) {
    Device& d = p.Device;
    d.BIOSFirmwareVersion.clear();
    d.BIOSVendor.clear();
    d.BIOSRevision.clear();
    d.BIOSVersion.clear();
    d.BIOSReleaseDate.clear();
    DropIf(p.Parts, [](const types::Part& part) { return part.PhysicalOnly; });
}

}  // namespace

void Payload::Prepare(const settings::Settings& s, Module* module, const Time& start) {
    Version = kPayloadVersion;
    ToolVersion = s.ToolInfo.ToolVersion;
    FillTarget(Target, s);
    if (module != nullptr) AskModule(*this, *module);
    Target.ScanStartTime = start;
    Target.ScanEndTime = Time::Now();

    FilterSoftware(*this, s);
    FilterSubnets(*this, s);
    Device.IsItVirtualHost = (!Containers.empty() || Device.IsItVirtualHost == "yes") ? "yes" : "";
    FilterServices(*this, s);
    DeDuplicateWebServices(*this);

    std::vector<types::Device*> devices = GuestDevices(*this);
    devices.insert(devices.begin(), &Device);
    KeepRawNames(devices, s.DiscoveryOptions.StripDomainSuffix);
    ApplyDeviceDefaults(Device, s);
    CleanNetwork(*this, s);
    if (!s.DiscoveryOptions.StoreApplicationsConfigFiles) ClearAppConfigs(s);
    ApplyNameFormat(Device, s.DiscoveryOptions.DeviceNameFormat);
    for (types::Device* d : devices) JoinAliases(*d);

    if (s.DiscoveryOptions.GetServicePortsOnly) {
        NarrowToServicePorts(*this);
        return;
    }
    if (s.DiscoveryOptions.GiveHostnamePrecedence) Device.NewName = Device.Name;
    ApplyOSDetails(Device, s.GetElements.OSDetails);
    DetectVirtual(*this);
    ApplySoftwareGroup(Software, s.DefaultSoftware);
    if (s.Ignore.IgnoreVirtualSubtype) Device.VirtualSubtype.clear();
    if (Device.Type == "virtual") ClearPhysicalDetails(*this);
}

}  // namespace quillet::types
