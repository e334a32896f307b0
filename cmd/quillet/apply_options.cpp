/*
 * Translates the parsed command-line options into the settings record. ApplyOptions sets the
 * lists, WMI time-out, device defaults and collection switches in one pass and reports bad values
 * as warnings instead of failing. ApplyExplicitOptions is a separate later pass for options that
 * may override server-sent values only when they appear on the command line. Most collection
 * switches are the negation of a matching skip option.
 */
#include "cmd/quillet/apply_options.h"

#include <memory>
#include <optional>
#include <utility>

#include "cmd/quillet/lists.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/helpers/duration.h"

namespace quillet::cmd {

WmiTimeoutOption WmiTimeoutFromOption(const std::string& text) {
    // Any text the duration parser accepts is taken as it stands, zero and negative values
    // included.
    if (std::optional<std::chrono::nanoseconds> d = helpers::ParseTimeDuration(text)) {
        return {*d, ""};
    }
    // A misspelt value must not lift the bound of every WMI query.
    return {kDefaultWmiTimeout,
            "-wmi-timeout " + gofmt::Quote(text) +
                " is not a valid duration (such as 90s, 2m or 1h30m, at most 2562047h): the WMI "
                "time-out stays " +
                std::to_string(kDefaultWmiTimeout.count()) + "s"};
}

std::vector<std::string> ApplyOptions(const Options& o, settings::Settings& s) {
    std::vector<std::string> warnings;
    // Port lists replace what the settings held, while the address lists below are appended to any
    // addresses already there.
    s.Ignore.IgnoreRemotePorts = ParsePortList(o.ignoreRemotePorts);
    s.Ignore.IgnoreLocalPorts = ParsePortList(o.ignoreLocalPorts);
    for (std::string& ip : ParseAddressList(o.ignoreRemoteIps))
        s.Ignore.IgnoreRemoteIps.push_back(std::move(ip));
    for (std::string& ip : ParseAddressList(o.ignoreLocalIps))
        s.Ignore.IgnoreLocalIps.push_back(std::move(ip));

    WmiTimeoutOption wmi = WmiTimeoutFromOption(o.wmiTimeout);
    s.DiscoveryOptions.WMITimeout = wmi.timeout;
    if (!wmi.warning.empty()) warnings.push_back(std::move(wmi.warning));

    s.DiscoveryOptions.StripDomainSuffix = o.ignoreDomain;
    s.Ignore.IgnoreIPv6 = o.ignoreIPv6;
    s.Ignore.IgnoreSubnets = o.ignoreSubnets;
    s.DefaultDevice.Tags = o.deviceTags;
    s.DefaultDevice.Customer = o.deviceCustomer;
    s.DefaultDevice.ServiceLevel = o.deviceServiceLevel;
    s.DefaultDevice.ObjectCategory = o.deviceObjectCategory;
    s.DefaultDevice.NewObjectCategory = o.newDeviceObjectCategory;
    s.DefaultIP.VRFGroup = o.ipVrfGroup;
    s.DefaultSoftware.InitialType = o.softwareInitialGroup;
    s.DiscoveryOptions.GiveHostnamePrecedence = o.hostnamePrecedence;
    s.DiscoveryOptions.DeviceNameFormat = static_cast<int>(o.deviceNameFormat);
    // Service names and command arguments are always used, whatever the options say.
    s.Ignore.UseServiceNames = true;
    s.Ignore.UseServiceCmdArgs = true;

    settings::GetElements& g = s.GetElements;
    g.CPUInfo = !o.skipCpuInfo;
    g.GPUInfo = !o.skipGpuInfo;
    g.HardwareInfo = !o.skipHardwareInfo;
    g.MemoryInfo = !o.skipMemoryInfo;
    g.OSDetails = !o.skipOsDetails;
    g.SerialInfo = !o.skipSerials;
    g.BiosInfo = !o.skipBios;
    g.PartsInfo = !o.skipParts;
    g.HddInfo = !o.skipHdd;
    g.HbaInfo = !o.skipHba;
    g.MountPointsInfo = !o.skipMountPoints;
    g.NetworkInfo = !o.skipNetwork;
    g.SoftwareInfo = !o.skipSoftware;
    g.ServicesInfo = !o.skipServices;
    g.ServicePortsInfo = !o.skipServicePorts;
    g.VirtualMachines = !o.skipVirtualMachines;
    g.ClusterInfo = !o.skipClusterInfo;
    g.DatabaseInfo = !o.skipDatabaseInfo;
    g.OtherData = !o.skipOtherData;
    g.TpmInfo = !o.skipTpmInfo;

    s.DiscoveryOptions.DiscoverLastLogin = o.discoverLastLogin;
    s.DiscoveryOptions.GetServicePortsOnly = o.servicePortsOnly;
    s.DiscoveryOptions.CaptureHostFiles = o.captureHostFiles;
    s.DiscoveryOptions.StoreApplicationsConfigFiles = o.storeConfigFiles;

    // The provider identifier is collected unless either the AWS-named or the provider-named skip
    // option is set. The token is used when either matching use option is set.
    g.ProviderUniqueIdentifer = !(o.skipAwsInstanceInfo || o.skipProviderUniqueIdentifier);
    g.UseProviderToken = o.useAwsToken || o.useProviderToken;

    // A fresh details map replaces any earlier one on each call and holds only the
    // prioritize_dns_name entry.
    s.VServerTask.ExtraDetails = std::make_shared<settings::Details>();
    (*s.VServerTask.ExtraDetails)["prioritize_dns_name"] = settings::AnyValue(o.prioritizeDnsName);
    return warnings;
}

void ApplyExplicitOptions(const CommandLine& cl, settings::Settings& s) {
    const Options& o = cl.Get();
    // The sudo password is always copied, even when empty.
    s.AccessSettings.AlternativeSudoPassword = o.sudoPassword;
    // The CheckForArg gate means an option left at its default never overrides the switch received
    // from the server.
    if (cl.CheckForArg("use-global-ignore-software-file"))
        s.Ignore.UseSoftwareFile = o.useGlobalIgnoreSoftwareFile;
    if (cl.CheckForArg("use-global-ignore-software-pattern-file"))
        s.Ignore.UseSoftwarePatternFile = o.useGlobalIgnoreSoftwarePatternFile;
}

}  // namespace quillet::cmd
