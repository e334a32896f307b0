/*
 * Serializes the discovery settings tree to JSON through a json::Writer, with one WriteJson method
 * per settings type. Settings::WriteJson opens the root object and passes each section to
 * json::Field, which writes the key and then that section's own WriteJson, so the whole tree
 * becomes one nested object in a fixed key order. Three field forms recur: Field always writes the
 * key, FieldOmitEmpty drops it for false, zero or empty values, and an explicit Key followed by
 * WriteListOrNull writes null in place of an empty list. Members given no line here, such as
 * Norvane's public key and secret, the logger and the target list, never appear in the output.
 */
#include "pkg/agent-types/settings/json_util.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::settings {

using json::FieldOmitEmpty;

// Every key is written even when empty, so a reader always finds the target, the credentials and
// the key; only level_data is conditional.
void DeviceDiscovery::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::Field(w, "target", Target);
    json::Field(w, "type", Type);
    json::Field(w, "port", Port);
    json::Field(w, "device_id", DeviceID);
    json::Field(w, "un", Username);
    json::Field(w, "un_id", UserID);
    json::Field(w, "pwd", Password);
    json::Field(w, "ssh_key", SSHKey);
    // Written only when LevelData is set, and dereferenced so the object is encoded rather than
    // the pointer; a default LevelData encodes as {"state":{"discover":{}}}.
    if (LevelData) json::Field(w, "level_data", *LevelData);
    w.EndObject();
}

// The call order is the key order of the emitted object, and the dump tests depend on it. After
// Init nearly everything between level and platform is empty, so a task with only JobID, Level and
// Platform set begins {"job_id":"job-1","level":2,"platform":"windows",. Key strings are the
// contract and often differ from member names (service_ports_only for GetServicePortsOnly,
// customer for CustomerID, unpwd for Credentials), so renaming a member leaves the output alone
// but editing a key string changes it.
void VServerTask::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // job_id and level are written even when empty or zero; every scalar below them is dropped
    // when false, zero or empty.
    json::Field(w, "job_id", JobID);
    json::Field(w, "level", Level);
    json::FieldOmitEmpty(w, "payload_diagnostics", PayloadDiagnostics);
    json::FieldOmitEmpty(w, "ignore_login_names", IgnoreLoginNames);
    json::FieldOmitEmpty(w, "strip_domain_suffix", StripDomainSuffix);
    json::FieldOmitEmpty(w, "discover_vms", DiscoverVms);
    json::FieldOmitEmpty(w, "hostname_precedence", HostnamePrecedence);
    json::FieldOmitEmpty(w, "debug_level", DebugLevel);
    json::FieldOmitEmpty(w, "vm_not_found", VMNotFound);
    json::FieldOmitEmpty(w, "ignore_host_serial", IgnoreHostSerial);
    json::FieldOmitEmpty(w, "add_multiple_vm_names_as_alias", AddMultipleVMNamesAsAlias);
    json::FieldOmitEmpty(w, "add_suffix", AddSuffix);
    json::FieldOmitEmpty(w, "task_type", TaskType);
    json::FieldOmitEmpty(w, "ignore_host_uuid", IgnoreHostUUID);
    json::FieldOmitEmpty(w, "vm_add_disk", VMAddDisk);
    json::FieldOmitEmpty(w, "id", ID);
    json::FieldOmitEmpty(w, "port", Port);
    json::FieldOmitEmpty(w, "track_vm_name_change", TrackVMNameChange);
    json::FieldOmitEmpty(w, "URL_Suffix", URLSuffix);
    json::FieldOmitEmpty(w, "username", Username);
    json::FieldOmitEmpty(w, "service_level", ServiceLevel);
    json::FieldOmitEmpty(w, "toggle_service_level_on_vm_power_state",
                         ToggleServiceLevelOnVMPowerState);
    json::FieldOmitEmpty(w, "vm_name_to_use", VMNameToUse);
    json::FieldOmitEmpty(w, "device_category", DeviceCategory);
    json::FieldOmitEmpty(w, "ignore_powered_off", IgnorePoweredOff);
    json::FieldOmitEmpty(w, "password", Password);
    json::FieldOmitEmpty(w, "prepend_vmhostname", PrependVmhostname);
    json::FieldOmitEmpty(w, "append_to", AppendTo);
    json::FieldOmitEmpty(w, "URL_Prefix", URLPrefix);
    json::FieldOmitEmpty(w, "name", Name);
    json::FieldOmitEmpty(w, "get_guest_os_info", GetGuestOsInfo);
    json::FieldOmitEmpty(w, "ignore_host_os_info", IgnoreHostOsInfo);
    json::FieldOmitEmpty(w, "ignore_guest_uuid", IgnoreGuestUUID);
    json::FieldOmitEmpty(w, "server", Server);
    json::FieldOmitEmpty(w, "exclude_servers", ExcludeServers);
    json::FieldOmitEmpty(w, "host_allow_duplicate_serials", HostAllowDuplicateSerials);
    json::FieldOmitEmpty(w, "overwrite_device_categories", OverwriteDeviceCategories);
    json::FieldOmitEmpty(w, "service_ports_only", GetServicePortsOnly);
    json::FieldOmitEmpty(w, "platform", Platform);
    json::FieldOmitEmpty(w, "platform_id", PlatformID);
    json::FieldOmitEmpty(w, "enable_resources_monitoring", EnableResourcesMonitoring);
    json::FieldOmitEmpty(w, "polling_interval", PollingInterval);
    json::FieldOmitEmpty(w, "discover_cloudid", DiscoverCloudID);
    json::FieldOmitEmpty(w, "use_provider_token", UseProviderToken);
    json::FieldOmitEmpty(w, "discover_cluster", DiscoverCluster);
    json::FieldOmitEmpty(w, "remote_collector_zwp", RemoteCollectorZWP);
    json::FieldOmitEmpty(w, "use_telnet", UseTelnet);
    json::FieldOmitEmpty(w, "telnet_port", TelnetPort);
    json::FieldOmitEmpty(w, "use_ssh_cmd", UseSSHCmdLine);
    json::FieldOmitEmpty(w, "use_legacy_ssh", UseLegacySSH);
    json::FieldOmitEmpty(w, "config_limit", ConfigLimit);
    json::FieldOmitEmpty(w, "ignore_subnets", IgnoreSubnets);
    json::FieldOmitEmpty(w, "job_card", JobCard);
    json::FieldOmitEmpty(w, "share_spec", ShareSpec);
    json::FieldOmitEmpty(w, "collect_db_info", CollectDBInfo);
    json::FieldOmitEmpty(w, "collect_db_users", CollectDBUsers);
    json::FieldOmitEmpty(w, "discover_last_login", DiscoverLastLogin);
    json::FieldOmitEmpty(w, "max_timeout", MaxTimeout);
    json::FieldOmitEmpty(w, "use_ftp", UseFTP);
    json::FieldOmitEmpty(w, "use_ftps", UseFTPS);
    json::FieldOmitEmpty(w, "use_winrm", UseWinRM);
    json::FieldOmitEmpty(w, "use_winrm_zwp", UseWinRMWithZWP);
    json::FieldOmitEmpty(w, "use_service_account", UseServiceAccount);
    json::FieldOmitEmpty(w, "use_ms_laps", UseLAPS);
    json::FieldOmitEmpty(w, "laps_username", LAPSUsername);
    json::FieldOmitEmpty(w, "ldap_server", LDAPServer);
    json::FieldOmitEmpty(w, "ignore_ipv6", IgnoreIPv6);
    json::FieldOmitEmpty(w, "ignore_virt_subtype", IgnoreVirtualSubtype);
    json::FieldOmitEmpty(w, "device_name_format", DeviceNameFormat);
    json::FieldOmitEmpty(w, "discover_parts", DiscoverParts);
    json::FieldOmitEmpty(w, "capture_hosts_file", CaptureHostsFile);
    json::FieldOmitEmpty(w, "discover_software", DiscoverSoftware);
    json::FieldOmitEmpty(w, "initial_software_type", InitialSoftwareType);
    json::FieldOmitEmpty(w, "discover_services", DiscoverServices);
    json::FieldOmitEmpty(w, "discover_applications", DiscoverApplications);
    json::FieldOmitEmpty(w, "discover_schedules", DiscoverSchedules);
    json::FieldOmitEmpty(w, "discover_udp", DiscoverUDP);
    json::FieldOmitEmpty(w, "discover_lines_of_code", DiscoverLOC);
    json::FieldOmitEmpty(w, "store_config_files", StoreConfigFiles);
    json::FieldOmitEmpty(w, "customer", CustomerID);
    json::FieldOmitEmpty(w, "vrf_group", VRFGroupID);
    json::FieldOmitEmpty(w, "service_level_id", ServiceLevelID);
    json::FieldOmitEmpty(w, "service_level_vm_id", ServiceLevelVMID);
    json::FieldOmitEmpty(w, "address_exclusions", AddressExclusions);
    json::FieldOmitEmpty(w, "remote_portexclusions", RemotePortExclusions);
    json::FieldOmitEmpty(w, "listner_portexclusions", ListnerPortExclusions);
    // Each credential encodes as {"un_id":..,"un":..,"pwd":..,"ssh_key":..}, with key bytes as
    // Base64 and an empty key as null; an empty credential list is left out entirely.
    json::FieldOmitEmpty(w, "unpwd", Credentials);
    json::FieldOmitEmpty(w, "db_unpwd", DBCredentials);
    // The key is written explicitly so that an empty list still appears, as
    // "preferred_credentials":null, unlike the omitted fields around it.
    w.Key("preferred_credentials");
    WriteListOrNull(w, PreferredCredentials);
    json::FieldOmitEmpty(w, "use_service_ignore", UseServiceIgnore);
    json::FieldOmitEmpty(w, "use_software_ignore", UseSoftwareIgnore);
    json::FieldOmitEmpty(w, "use_software_ignore_pattern", UseSoftwareIgnorePattern);
    json::FieldOmitEmpty(w, "exclude_listening_ports_windows", ExcludeListeningPortsWindows);
    json::FieldOmitEmpty(w, "exclude_remote_ports_windows", ExcludeRemotePortsWindows);
    json::FieldOmitEmpty(w, "exclude_listening_ports_nix", ExcludeListeningPortsNix);
    json::FieldOmitEmpty(w, "exclude_remote_ports_nix", ExcludeRemotePortsNix);
    json::FieldOmitEmpty(w, "exclude_ips_remote", ExcludeIpsRemote);
    json::FieldOmitEmpty(w, "alternate_sudo", AlternativeSudo);
    json::FieldOmitEmpty(w, "alternate_sudo_password", AlternativeSudoPassword);
    json::FieldOmitEmpty(w, "sudo_retry", RetrySudo);
    json::FieldOmitEmpty(w, "allow_sudo", AllowSudo);
    json::FieldOmitEmpty(w, "allow_su", AllowSu);
    json::FieldOmitEmpty(w, "check_banner", CheckBanner);
    json::FieldOmitEmpty(w, "use_domain_server", UseDomainServer);
    json::FieldOmitEmpty(w, "ldap_username", LDAPUsername);
    json::FieldOmitEmpty(w, "ldap_password", LDAPPassword);
    json::FieldOmitEmpty(w, "ldap_filter", LDAPFilter);
    json::FieldOmitEmpty(w, "use_fqdn", UseFQDN);
    // details and device_discovery close the object in this order; with ExtraDetails holding
    // prioritize_dns_name=false and no devices, the tail reads
    // "details":{"prioritize_dns_name":false},"device_discovery":null}.
    WriteDetails(w, "details", ExtraDetails);
    w.Key("device_discovery");
    WriteListOrNull(w, DeviceDiscovery);
    w.EndObject();
}

// Every list key is always present and empty lists come out as null, so right after Init the
// object begins {"win_software_pattern":null,"linux_software_exact":null,.
void Lists::WriteJson(json::Writer& w) const {
    w.BeginObject();
    w.Key("win_software_pattern");
    WriteListOrNull(w, WinSoftwarePattern);
    w.Key("linux_software_exact");
    WriteListOrNull(w, LinuxSoftwareExact);
    w.Key("win_service_exact");
    WriteListOrNull(w, WinServiceExact);
    w.Key("win_software_exact");
    WriteListOrNull(w, WinSoftwareExact);
    w.Key("linux_software_pattern");
    WriteListOrNull(w, LinuxSoftwarePattern);
    w.Key("linux_service_exact");
    WriteListOrNull(w, LinuxServiceExact);
    w.Key("nix_listening_ports");
    WriteListOrNull(w, NixListeningPorts);
    w.Key("nix_remote_ports");
    WriteListOrNull(w, NixRemotePorts);
    w.Key("win_listening_ports");
    WriteListOrNull(w, WinListeningPorts);
    w.Key("win_remote_ports");
    WriteListOrNull(w, WinRemotePorts);
    w.Key("ignored_remote_ips");
    WriteListOrNull(w, IgnoredRemoteIps);
    w.EndObject();
}

// Both fields are always written, giving {"Tool":"","ToolVersion":""} when unset.
void ToolInfo::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::Field(w, "Tool", Tool);
    json::Field(w, "ToolVersion", ToolVersion);
    w.EndObject();
}

// Only these four members are serialized. BaseURL and Username vanish when empty while job_id and
// level stay, so a section with only BaseURL set yields {"BaseURL":...,"job_id":"","level":0}.
// These are Norvane's own values and do not follow VServerTask's job id or level.
void Norvane::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "BaseURL", BaseURL);
    FieldOmitEmpty(w, "Username", Username);
    json::Field(w, "job_id", JobID);
    json::Field(w, "level", Level);
    w.EndObject();
}

// Every flag is omit-empty, so only the collection areas that are switched on appear; a section
// with everything off serializes as {}.
void GetElements::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "CPUInfo", CPUInfo);
    FieldOmitEmpty(w, "GPUInfo", GPUInfo);
    FieldOmitEmpty(w, "HardwareInfo", HardwareInfo);
    FieldOmitEmpty(w, "MemoryInfo", MemoryInfo);
    FieldOmitEmpty(w, "OSDetails", OSDetails);
    FieldOmitEmpty(w, "SerialInfo", SerialInfo);
    FieldOmitEmpty(w, "BiosInfo", BiosInfo);
    FieldOmitEmpty(w, "PartsInfo", PartsInfo);
    FieldOmitEmpty(w, "HddInfo", HddInfo);
    FieldOmitEmpty(w, "HbaInfo", HbaInfo);
    FieldOmitEmpty(w, "MountPointsInfo", MountPointsInfo);
    FieldOmitEmpty(w, "NetworkInfo", NetworkInfo);
    FieldOmitEmpty(w, "SoftwareInfo", SoftwareInfo);
    FieldOmitEmpty(w, "ServicesInfo", ServicesInfo);
    FieldOmitEmpty(w, "ServicePortsInfo", ServicePortsInfo);
    FieldOmitEmpty(w, "ApplicationComponentsInfo", ApplicationComponentsInfo);
    FieldOmitEmpty(w, "DiscoverSchedules", DiscoverSchedules);
    FieldOmitEmpty(w, "DiscoverUDP", DiscoverUDP);
    FieldOmitEmpty(w, "ProviderUniqueIdentifer", ProviderUniqueIdentifer);
    FieldOmitEmpty(w, "UseProviderToken", UseProviderToken);
    FieldOmitEmpty(w, "ClusterInfo", ClusterInfo);
    FieldOmitEmpty(w, "VirtualMachines", VirtualMachines);
    FieldOmitEmpty(w, "DatabaseInfo", DatabaseInfo);
    FieldOmitEmpty(w, "CollectDBUsers", CollectDBUsers);
    FieldOmitEmpty(w, "TpmInfo", TpmInfo);
    FieldOmitEmpty(w, "OtherData", OtherData);
    w.EndObject();
}

void Ignore::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "IgnoreHostSerial", IgnoreHostSerial);
    FieldOmitEmpty(w, "IgnoreVirtualSubtype", IgnoreVirtualSubtype);
    FieldOmitEmpty(w, "IgnorePoweredOffVMS", IgnorePoweredOffVMS);
    FieldOmitEmpty(w, "IgnoreHostUUID", IgnoreHostUUID);
    FieldOmitEmpty(w, "IgnoreGuestUUID", IgnoreGuestUUID);
    FieldOmitEmpty(w, "IgnoreIPv6", IgnoreIPv6);
    FieldOmitEmpty(w, "IgnoreSubnets", IgnoreSubnets);
    FieldOmitEmpty(w, "IgnoreLocalIps", IgnoreLocalIps);
    FieldOmitEmpty(w, "IgnoreLocalPorts", IgnoreLocalPorts);
    FieldOmitEmpty(w, "IgnoreRemoteIps", IgnoreRemoteIps);
    FieldOmitEmpty(w, "IgnoreRemotePorts", IgnoreRemotePorts);
    FieldOmitEmpty(w, "IgnoredSoftware", IgnoredSoftware);
    FieldOmitEmpty(w, "IgnoredServiceNames", IgnoredServiceNames);
    FieldOmitEmpty(w, "IgnoredServiceCmdArgs", IgnoredServiceCmdArgs);
    FieldOmitEmpty(w, "UseServiceNames", UseServiceNames);
    FieldOmitEmpty(w, "UseServiceCmdArgs", UseServiceCmdArgs);
    FieldOmitEmpty(w, "UseSoftwareFile", UseSoftwareFile);
    FieldOmitEmpty(w, "UseSoftwarePatternFile", UseSoftwarePatternFile);
    w.EndObject();
}

void DiscoveryOptions::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "Threads", Threads);
    FieldOmitEmpty(w, "GetServicePortsOnly", GetServicePortsOnly);
    FieldOmitEmpty(w, "GiveHostnamePrecedence", GiveHostnamePrecedence);
    FieldOmitEmpty(w, "StripDomainSuffix", StripDomainSuffix);
    FieldOmitEmpty(w, "DiscoverLastLogin", DiscoverLastLogin);
    FieldOmitEmpty(w, "CaptureHostFiles", CaptureHostFiles);
    FieldOmitEmpty(w, "StoreApplicationsConfigFiles", StoreApplicationsConfigFiles);
    FieldOmitEmpty(w, "ConfigFileSizeLimit", ConfigFileSizeLimit);
    FieldOmitEmpty(w, "DeviceNameFormat", DeviceNameFormat);
    // WMITimeout is a std::chrono duration written as its raw tick count, cast to int64_t. The
    // dump test shows seconds(120) coming out as 120000000000, which is a count in nanoseconds. A
    // zero timeout, the Init default, is omitted.
    FieldOmitEmpty(w, "WMITimeout", static_cast<int64_t>(WMITimeout.count()));
    w.EndObject();
}

// Ports and timeouts are omit-empty too, so setting one to 0 removes the key rather than writing
// 0. After Init the section begins {"Port":22,"TelnetPort":23,"Timeout":20,, because the false
// UseTelnet between them is dropped.
void ConnectionSettings::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "Port", Port);
    FieldOmitEmpty(w, "UseTelnet", UseTelnet);
    FieldOmitEmpty(w, "TelnetPort", TelnetPort);
    FieldOmitEmpty(w, "UseSSHCmdLine", UseSSHCmdLine);
    FieldOmitEmpty(w, "UseLegacySSH", UseLegacySSH);
    FieldOmitEmpty(w, "Timeout", Timeout);
    FieldOmitEmpty(w, "CommandTimeout", CommandTimeout);
    FieldOmitEmpty(w, "CheckIp", CheckIp);
    FieldOmitEmpty(w, "CheckThreadsNumber", CheckThreadsNumber);
    FieldOmitEmpty(w, "CheckRepeatsNumber", CheckRepeatsNumber);
    FieldOmitEmpty(w, "CheckTimeout", CheckTimeout);
    FieldOmitEmpty(w, "UseFTP", UseFTP);
    FieldOmitEmpty(w, "UseFTPS", UseFTPS);
    FieldOmitEmpty(w, "UseWinRM", UseWinRM);
    FieldOmitEmpty(w, "UseWinRMWithZWP", UseWinRMWithZWP);
    FieldOmitEmpty(w, "URLPrefix", URLPrefix);
    w.EndObject();
}

// AlternativeSudoPassword has no key here, so it never appears in this section's output.
void AccessSettings::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "UseKeyFile", UseKeyFile);
    FieldOmitEmpty(w, "UseServiceAccount", UseServiceAccount);
    FieldOmitEmpty(w, "UseLAPS", UseLAPS);
    FieldOmitEmpty(w, "LAPSUsername", LAPSUsername);
    FieldOmitEmpty(w, "LDAPServer", LDAPServer);
    FieldOmitEmpty(w, "UseSudo", UseSudo);
    FieldOmitEmpty(w, "AlternativeSudo", AlternativeSudo);
    FieldOmitEmpty(w, "RetrySudo", RetrySudo);
    FieldOmitEmpty(w, "AllowSudo", AllowSudo);
    FieldOmitEmpty(w, "AllowSu", AllowSu);
    FieldOmitEmpty(w, "CheckBanner", CheckBanner);
    w.EndObject();
}

// Init turns on every platform except ZOS and Windows; false entries are dropped, so those two
// appear only once enabled.
void Modules::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "Linux", Linux);
    FieldOmitEmpty(w, "Solaris", Solaris);
    FieldOmitEmpty(w, "Mac", Mac);
    FieldOmitEmpty(w, "BSD", BSD);
    FieldOmitEmpty(w, "AIX", AIX);
    FieldOmitEmpty(w, "HPUX", HPUX);
    FieldOmitEmpty(w, "OpenVMS", OpenVMS);
    FieldOmitEmpty(w, "ZOS", ZOS);
    FieldOmitEmpty(w, "Windows", Windows);
    w.EndObject();
}

// All fields are omit-empty; after Init this section and the next three serialize as {}.
void DefaultDevice::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "Tags", Tags);
    FieldOmitEmpty(w, "Customer", Customer);
    FieldOmitEmpty(w, "CustomerID", CustomerID);
    FieldOmitEmpty(w, "ServiceLevel", ServiceLevel);
    FieldOmitEmpty(w, "ObjectCategory", ObjectCategory);
    FieldOmitEmpty(w, "NewObjectCategory", NewObjectCategory);
    w.EndObject();
}

void DefaultIP::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "VRFGroup", VRFGroup);
    FieldOmitEmpty(w, "VRFGroupID", VRFGroupID);
    w.EndObject();
}

void DefaultSoftware::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "InitialType", InitialType);
    FieldOmitEmpty(w, "InitialTypeID", InitialTypeID);
    w.EndObject();
}

// Unlike the access section, this one writes its password, so a plain dump carries it in clear
// text.
void LDAP::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "Enabled", Enabled);
    FieldOmitEmpty(w, "Server", Server);
    FieldOmitEmpty(w, "Username", Username);
    FieldOmitEmpty(w, "Password", Password);
    FieldOmitEmpty(w, "Filter", Filter);
    FieldOmitEmpty(w, "UseFQDN", UseFQDN);
    FieldOmitEmpty(w, "UseLAPS", UseLAPS);
    FieldOmitEmpty(w, "LAPSUsername", LAPSUsername);
    FieldOmitEmpty(w, "LDAPServer", LDAPServer);
    w.EndObject();
}

// After Init only Path survives, giving {"Path":"."}.
void Log::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "Path", Path);
    FieldOmitEmpty(w, "Prefix", Prefix);
    FieldOmitEmpty(w, "Level", Level);
    w.EndObject();
}

// Every section is always written, even when empty, in this fixed order ending with Log; the dump
// tests check adjacent runs such as DefaultDevice through LDAP. Settings members without a line
// here, among them ClearTargets, DeveloperMode, Logger and Targets, are left out of every dump.
void Settings::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::Field(w, "VServerTask", VServerTask);
    json::Field(w, "Lists", Lists);
    json::Field(w, "ToolInfo", ToolInfo);
    json::Field(w, "Norvane", Norvane);
    json::Field(w, "GetElements", GetElements);
    json::Field(w, "Ignore", Ignore);
    json::Field(w, "DiscoveryOptions", DiscoveryOptions);
    json::Field(w, "ConnectionSettings", ConnectionSettings);
    json::Field(w, "AccessSettings", AccessSettings);
    json::Field(w, "Modules", Modules);
    json::Field(w, "DefaultDevice", DefaultDevice);
    json::Field(w, "DefaultIP", DefaultIP);
    json::Field(w, "DefaultSoftware", DefaultSoftware);
    json::Field(w, "LDAP", LDAP);
    json::Field(w, "Log", Log);
    w.EndObject();
}

}  // namespace quillet::settings
