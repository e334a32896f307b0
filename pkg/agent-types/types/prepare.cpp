// Preparation of a collected payload for delivery.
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

std::string TrimDots(const std::string& text) {
    size_t begin = text.find_first_not_of('.');
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of('.');
    return text.substr(begin, end - begin + 1);
}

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
    const std::string domain = TrimDots(d.Domain);
    const bool qualified = d.Name.find(domain) != std::string::npos;
    const std::string full = TrimDots(d.Name) + "." + domain;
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

}  // namespace

void Payload::Prepare(const settings::Settings& s, Module* module, const Time& start) {
    Version = kPayloadVersion;
    ToolVersion = s.ToolInfo.ToolVersion;
    FillTarget(Target, s);
    if (module != nullptr) AskModule(*this, *module);
    Target.ScanStartTime = start;
    Target.ScanEndTime = Time::Now();

    // Software lists: the server's exact names, then the global lists of the
    // device's platform when they are switched on.
    const bool windowsOS = utils::InStringIC(Device.OS, "windows");
    std::vector<std::string> softwareNames = s.Ignore.IgnoredSoftware;
    std::vector<std::string> softwarePatterns;
    if (s.Ignore.UseSoftwareFile) {
        const auto& global = windowsOS ? s.Lists.WinSoftwareExact : s.Lists.LinuxSoftwareExact;
        softwareNames.insert(softwareNames.end(), global.begin(), global.end());
    }
    if (s.Ignore.UseSoftwarePatternFile) {
        softwarePatterns = windowsOS ? s.Lists.WinSoftwarePattern : s.Lists.LinuxSoftwarePattern;
    }
    const std::vector<std::string> empty;
    const std::vector<std::string>& serviceNames =
        s.Ignore.UseServiceNames ? s.Ignore.IgnoredServiceNames : empty;
    const std::vector<std::string>& serviceCmdArgs =
        s.Ignore.UseServiceCmdArgs ? s.Ignore.IgnoredServiceCmdArgs : empty;

    if (!softwareNames.empty() || !softwarePatterns.empty()) {
        ClearSoftware(softwarePatterns, softwareNames);
    }
    if (s.Ignore.IgnoreSubnets) Subnets.clear();
    Device.IsItVirtualHost = (!Containers.empty() || Device.IsItVirtualHost == "yes") ? "yes" : "";
    DropIf(Subnets, [](const Subnet& n) {
        return utils::EqualFold(n.Network, "0.0.0.0") || utils::EqualFold(n.Network, "::") ||
               utils::EqualFold(n.Network, "fe80::");
    });
    if (!serviceNames.empty() || !serviceCmdArgs.empty()) {
        ClearServices(serviceNames, serviceCmdArgs, s);
    }
    for (WebServerData& web : AppWebServer) {
        std::vector<std::shared_ptr<ServiceData>> unique;
        for (std::shared_ptr<ServiceData>& svc : web.Services) {
            bool seen = false;
            for (const std::shared_ptr<ServiceData>& u : unique) {
                if (svc && u && u->DisplayName == svc->DisplayName &&
                    u->ServiceName == svc->ServiceName && u->User == svc->User &&
                    u->State == svc->State) {
                    seen = true;
                    break;
                }
            }
            if (!seen) unique.push_back(std::move(svc));
        }
        web.Services = std::move(unique);
    }

    std::vector<types::Device*> devices = GuestDevices(*this);
    devices.insert(devices.begin(), &Device);
    for (types::Device* d : devices) {
        d->RawName = d->Name;
        d->RawDomain = d->Domain;
        if (s.DiscoveryOptions.StripDomainSuffix && !d->Name.empty()) {
            d->Name = d->Name.substr(0, d->Name.find('.'));
        }
    }

    const settings::DefaultDevice& defaults = s.DefaultDevice;
    Device.Tags = defaults.Tags;
    Device.ServiceLevel = defaults.ServiceLevel;
    Device.ObjectCategory = defaults.ObjectCategory;
    Device.NewObjectCategory = defaults.NewObjectCategory;
    Device.Customer = defaults.Customer;
    Device.CustomerID = defaults.CustomerID;

    if (s.Ignore.IgnoreHostSerial) Device.SerialNumber.clear();
    if (s.Ignore.IgnoreHostUUID) Device.UUID.clear();
    Device.SerialNumber = utils::ToUpper(Device.SerialNumber);
    Device.UUID = utils::ToUpper(Device.UUID);

    DropIf(Macs, [](const Mac& m) { return m.Address.empty(); });
    DropIf(IPs, [](const IP& ip) { return ip.Address == "::" || ip.Address == "0.0.0.0"; });
    for (IP& ip : IPs) {
        ip.VRFGroup = s.DefaultIP.VRFGroup;
        ip.VRFGroupID = s.DefaultIP.VRFGroupID;
    }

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

    if (!s.DefaultSoftware.InitialType.empty()) {
        for (SoftwareData& sw : Software) {
            sw.SoftwareType = s.DefaultSoftware.InitialType;
            sw.SoftwareTypeID = s.DefaultSoftware.InitialTypeID;
        }
    }
    if (s.Ignore.IgnoreVirtualSubtype) Device.VirtualSubtype.clear();
    if (Device.Type == "virtual") {
        Device.BIOSFirmwareVersion.clear();
        Device.BIOSVendor.clear();
        Device.BIOSRevision.clear();
        Device.BIOSVersion.clear();
        Device.BIOSReleaseDate.clear();
        DropIf(Parts, [](const types::Part& part) { return part.PhysicalOnly; });
    }
}

}  // namespace quillet::types
