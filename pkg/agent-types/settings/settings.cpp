/*
 * Fills a Settings record with defaults, narrows its discovery switches for restricted runs, and
 * copies task fields into a delivery record's discovery options. Init overwrites every switch that
 * SetOverrideOptions changes, so the override must run after Init and after Norvane.Level,
 * DiscoveryOptions.GetServicePortsOnly and the task's database flags are set. Otherwise a later
 * Init undoes the narrowing. GetVSDO reads only VServerTask and leaves Settings unchanged.
 */
#include "pkg/agent-types/settings/settings.h"

namespace quillet::settings {

void Settings::Init() {
    DeveloperMode = false;
    ClearTargets = true;

    auto& g = GetElements;
    g.CPUInfo = g.GPUInfo = g.HardwareInfo = g.MemoryInfo = g.OSDetails = true;
    g.SerialInfo = g.BiosInfo = g.PartsInfo = g.HddInfo = g.HbaInfo = true;
    g.MountPointsInfo = g.NetworkInfo = g.SoftwareInfo = g.ServicesInfo = true;
    g.ServicePortsInfo = g.ApplicationComponentsInfo = g.DiscoverSchedules = g.DiscoverUDP = true;
    g.ProviderUniqueIdentifer = false;
    g.UseProviderToken = false;
    g.ClusterInfo = true;
    g.VirtualMachines = true;
    g.DatabaseInfo = false;
    g.CollectDBUsers = false;
    g.TpmInfo = true;
    g.OtherData = true;

    auto& i = Ignore;
    i.IgnoreHostSerial = i.IgnoreVirtualSubtype = i.IgnorePoweredOffVMS = false;
    i.IgnoreHostUUID = i.IgnoreGuestUUID = i.IgnoreIPv6 = i.IgnoreSubnets = false;
    i.UseServiceNames = true;
    i.UseServiceCmdArgs = true;
    i.UseSoftwareFile = false;
    i.UseSoftwarePatternFile = false;

    auto& d = DiscoveryOptions;
    d.Threads = 50;
    d.GetServicePortsOnly = d.GiveHostnamePrecedence = d.StripDomainSuffix = false;
    d.DiscoverLastLogin = d.CaptureHostFiles = d.StoreApplicationsConfigFiles = false;
    d.ConfigFileSizeLimit = 0;
    d.DeviceNameFormat = 1;

    auto& c = ConnectionSettings;
    c.Port = 22;
    c.UseTelnet = false;
    c.TelnetPort = 23;
    c.UseSSHCmdLine = false;
    c.UseLegacySSH = false;
    c.Timeout = 20;
    c.CommandTimeout = 90;
    c.CheckIp = true;
    c.CheckThreadsNumber = 128;
    c.CheckRepeatsNumber = 2;
    c.CheckTimeout = 5;
    c.UseFTP = c.UseFTPS = c.UseWinRM = c.UseWinRMWithZWP = false;
    c.URLPrefix.clear();

    auto& a = AccessSettings;
    // Init also clears credential and key strings, so calling it again on a used record drops
    // logins from an earlier fill.
    a.CredentialsString.clear();
    a.Credentials.clear();
    a.UseKeyFile = false;
    a.KeyFilePath.clear();
    a.KeyFilePassphrase.clear();
    a.UseServiceAccount = false;
    a.UseLAPS = false;
    a.LAPSUsername.clear();
    a.LDAPServer.clear();
    a.UseSudo = true;
    a.AlternativeSudo.clear();
    a.AlternativeSudoPassword.clear();
    a.RetrySudo = true;
    a.AllowSudo = true;
    a.AllowSu = true;
    a.CheckBanner = false;

    auto& m = Modules;
    m.Linux = m.Solaris = m.Mac = m.BSD = m.AIX = m.HPUX = m.OpenVMS = true;
    m.ZOS = false;
    m.Windows = false;

    // The log path defaults to ".", while prefix and level are left empty.
    Log.Path.assign(1, '.');
    Log.Prefix.clear();
    Log.Level.clear();
}

void Settings::SetOverrideOptions() {
    const int level = Norvane.Level;
    const bool portsOnly = DiscoveryOptions.GetServicePortsOnly;
    // Levels other than 1 and 3 return here with no change unless the run is service-ports-only;
    // level 2, for example, keeps every switch as Init and the task left it.
    if (level != 1 && level != 3 && !portsOnly) return;

    auto& g = GetElements;
    // HardwareInfo, OSDetails, NetworkInfo, SerialInfo and DiscoverUDP are not in these lists and
    // keep their current values.
    g.BiosInfo = g.CPUInfo = g.GPUInfo = g.MemoryInfo = g.PartsInfo = false;
    g.HbaInfo = g.HddInfo = g.MountPointsInfo = g.SoftwareInfo = g.ServicesInfo = false;
    g.ServicePortsInfo = g.VirtualMachines = g.ApplicationComponentsInfo = false;
    g.DiscoverSchedules = false;
    // At level 1, when the run is not ports-only, the provider switches are left as they are.
    if (level == 3 || portsOnly) {
        g.ProviderUniqueIdentifer = false;
        g.UseProviderToken = false;
    }
    g.ClusterInfo = g.OtherData = g.TpmInfo = false;
    Ignore.IgnoreSubnets = true;
    DiscoveryOptions.StoreApplicationsConfigFiles = false;
    DiscoveryOptions.DiscoverLastLogin = false;
    DiscoveryOptions.CaptureHostFiles = false;

    // A ports-only run turns services and their ports back on and returns before the database
    // branch, so it collects no database data even at level 3.
    if (portsOnly) {
        g.ServicesInfo = true;
        g.ServicePortsInfo = true;
        return;
    }
    // A level 3 run with CollectDBInfo, for example, ends with DatabaseInfo and SerialInfo on and
    // CollectDBUsers copied from the task. With CollectDBInfo off, both stay as set before.
    if (level == 3 && VServerTask.CollectDBInfo) {
        g.DatabaseInfo = true;
        g.SerialInfo = true;
        g.CollectDBUsers = VServerTask.CollectDBUsers;
    }
}

void VServerTask::GetVSDO(VServerDiscoveryOptions& vsdo) const {
    // vsdo is reset first, so every field not assigned below holds its VServerDiscoveryOptions
    // default, whatever the caller passed in.
    vsdo = VServerDiscoveryOptions{};
    vsdo.JobID = JobID;
    vsdo.Level = Level;
    vsdo.DebugLevel = DebugLevel;
    vsdo.Platform = Platform;
    vsdo.PlatformID = PlatformID;
    vsdo.JobCard = JobCard;
    vsdo.ShareSpec = ShareSpec;
    vsdo.URLPrefix = URLPrefix;
    vsdo.ObjectCategoryId = DeviceCategory;
    // NewObjectCategoryId gets the same category only when overwriting is requested; otherwise it
    // keeps its default from the reset.
    if (OverwriteDeviceCategories) {
        vsdo.OverwriteDeviceCategories = true;
        vsdo.NewObjectCategoryId = DeviceCategory;
    }
    vsdo.ServiceLevelId = ServiceLevelID;
    vsdo.ServiceLevel = ServiceLevel;
    vsdo.ServiceLevelVMId = ServiceLevelVMID;
    vsdo.HostnamePrecedence = HostnamePrecedence;
    vsdo.StripDomainSuffix = StripDomainSuffix;
    vsdo.AddSuffix = AddSuffix;
    vsdo.PrependVmhostname = PrependVmhostname;
    vsdo.AppendTo = AppendTo;
    vsdo.IgnorePoweredOff = IgnorePoweredOff;
    vsdo.VMNameToUse = VMNameToUse;
    vsdo.AddMultipleVMNamesAsAlias = AddMultipleVMNamesAsAlias;
    vsdo.ToggleServiceLevelOnVMPowerState = ToggleServiceLevelOnVMPowerState;
    vsdo.IgnoreGuestUUID = IgnoreGuestUUID;
    vsdo.VMNotFound = VMNotFound;
    vsdo.TrackVMNameChange = TrackVMNameChange;
    vsdo.VMAddDisk = VMAddDisk;
    vsdo.HostAllowDuplicateSerials = HostAllowDuplicateSerials;
    vsdo.IgnoreHostSerial = IgnoreHostSerial;
    vsdo.IgnoreHostUUID = IgnoreHostUUID;
    vsdo.EnableResourcesMonitoring = EnableResourcesMonitoring;
    vsdo.VRFGroupId = VRFGroupID;
    vsdo.CustomerID = CustomerID;
    vsdo.ServicePortOnly = GetServicePortsOnly;
    vsdo.ExtraDetails = ExtraDetails;  // the same map, shared
}

}  // namespace quillet::settings
