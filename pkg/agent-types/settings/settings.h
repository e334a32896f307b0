// The one configuration record of a run. The entry point owns it, Init fills
// the defaults, the options, the appended configuration and the check-in answer
// fill the rest, and every module and connector reads it through a pointer.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/settings/details.h"
#include "pkg/agent-types/settings/discovery_options.h"
#include "pkg/agent-types/settings/leveldata.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"

namespace quillet::json {
class Writer;
}

namespace quillet::settings {

// One login; the element type of AccessSettings.Credentials and of the
// connector operations. Never part of the settings dump.
struct Credentials {
    int64_t UserID = 0;
    std::string Username;
    std::string Password;
    Bytes SSHKey;
    bool UseServiceAccount = false;
    bool UseLAPS = false;
    std::string LAPSUsername;
    std::string LDAPServer;
    std::string LDAPUsername;
    std::string LDAPPassword;
};

// One remote target of remote discovery; not used by this agent.
struct Target {
    std::string IP;
    int64_t DeviceID = 0;
    int Port = 0;
    std::string Type;
    std::string SubType;
    bool HasSSH = false;
    bool HasTelnet = false;
    settings::Credentials Credentials;
    std::chrono::system_clock::time_point ScanStartTime{};
    bool Failed = false;
    bool AuthFailed = false;
    bool PortCheckFailed = false;
    settings::LevelData LevelData;
};

// One device of a task; nothing in this agent creates one.
struct DeviceDiscovery {
    std::string Target;                            // target
    std::string Type;                              // type
    int Port = 0;                                  // port
    int64_t DeviceID = 0;                          // device_id
    std::string Username;                          // un
    int64_t UserID = 0;                            // un_id
    std::string Password;                          // pwd
    std::string SSHKey;                            // ssh_key
    std::optional<settings::LevelData> LevelData;  // level_data, when set

    void WriteJson(json::Writer& w) const;
};

// The task description. JSON keys as noted; every key but job_id, level,
// preferred_credentials and device_discovery is omitted when not set.
struct VServerTask {
    std::string JobID;                               // job_id
    int Level = 0;                                   // level
    bool PayloadDiagnostics = false;                 // payload_diagnostics
    bool IgnoreLoginNames = false;                   // ignore_login_names
    bool StripDomainSuffix = false;                  // strip_domain_suffix
    bool DiscoverVms = false;                        // discover_vms
    bool HostnamePrecedence = false;                 // hostname_precedence
    int DebugLevel = 0;                              // debug_level
    int VMNotFound = 0;                              // vm_not_found
    bool IgnoreHostSerial = false;                   // ignore_host_serial
    bool AddMultipleVMNamesAsAlias = false;          // add_multiple_vm_names_as_alias
    std::string AddSuffix;                           // add_suffix
    std::string TaskType;                            // task_type
    bool IgnoreHostUUID = false;                     // ignore_host_uuid
    bool VMAddDisk = false;                          // vm_add_disk
    int64_t ID = 0;                                  // id
    int Port = 0;                                    // port
    bool TrackVMNameChange = false;                  // track_vm_name_change
    std::string URLSuffix;                           // URL_Suffix
    std::string Username;                            // username
    int64_t ServiceLevel = 0;                        // service_level
    bool ToggleServiceLevelOnVMPowerState = false;   // toggle_service_level_on_vm_power_state
    int VMNameToUse = 0;                             // vm_name_to_use
    int64_t DeviceCategory = 0;                      // device_category
    bool IgnorePoweredOff = false;                   // ignore_powered_off
    std::string Password;                            // password
    bool PrependVmhostname = false;                  // prepend_vmhostname
    int AppendTo = 0;                                // append_to
    std::string URLPrefix;                           // URL_Prefix
    std::string Name;                                // name
    bool GetGuestOsInfo = false;                     // get_guest_os_info
    bool IgnoreHostOsInfo = false;                   // ignore_host_os_info
    bool IgnoreGuestUUID = false;                    // ignore_guest_uuid
    std::string Server;                              // server
    std::string ExcludeServers;                      // exclude_servers
    bool HostAllowDuplicateSerials = false;          // host_allow_duplicate_serials
    bool OverwriteDeviceCategories = false;          // overwrite_device_categories
    bool GetServicePortsOnly = false;                // service_ports_only
    std::string Platform;                            // platform
    int64_t PlatformID = 0;                          // platform_id
    bool EnableResourcesMonitoring = false;          // enable_resources_monitoring
    int PollingInterval = 0;                         // polling_interval
    bool DiscoverCloudID = false;                    // discover_cloudid
    bool UseProviderToken = false;                   // use_provider_token
    bool DiscoverCluster = false;                    // discover_cluster
    std::string RemoteCollectorZWP;                  // remote_collector_zwp
    bool UseTelnet = false;                          // use_telnet
    int TelnetPort = 0;                              // telnet_port
    bool UseSSHCmdLine = false;                      // use_ssh_cmd
    bool UseLegacySSH = false;                       // use_legacy_ssh
    int ConfigLimit = 0;                             // config_limit
    bool IgnoreSubnets = false;                      // ignore_subnets
    std::string JobCard;                             // job_card
    std::string ShareSpec;                           // share_spec
    bool CollectDBInfo = false;                      // collect_db_info
    bool CollectDBUsers = false;                     // collect_db_users
    bool DiscoverLastLogin = false;                  // discover_last_login
    int MaxTimeout = 0;                              // max_timeout
    bool UseFTP = false;                             // use_ftp
    bool UseFTPS = false;                            // use_ftps
    bool UseWinRM = false;                           // use_winrm
    bool UseWinRMWithZWP = false;                    // use_winrm_zwp
    bool UseServiceAccount = false;                  // use_service_account
    bool UseLAPS = false;                            // use_ms_laps
    std::string LAPSUsername;                        // laps_username
    std::string LDAPServer;                          // ldap_server
    bool IgnoreIPv6 = false;                         // ignore_ipv6
    bool IgnoreVirtualSubtype = false;               // ignore_virt_subtype
    int DeviceNameFormat = 0;                        // device_name_format
    bool DiscoverParts = false;                      // discover_parts
    bool CaptureHostsFile = false;                   // capture_hosts_file
    bool DiscoverSoftware = false;                   // discover_software
    std::string InitialSoftwareType;                 // initial_software_type
    bool DiscoverServices = false;                   // discover_services
    bool DiscoverApplications = false;               // discover_applications
    bool DiscoverSchedules = false;                  // discover_schedules
    bool DiscoverUDP = false;                        // discover_udp
    bool DiscoverLOC = false;                        // discover_lines_of_code
    bool StoreConfigFiles = false;                   // store_config_files
    int64_t CustomerID = 0;                          // customer
    int64_t VRFGroupID = 0;                          // vrf_group
    int64_t ServiceLevelID = 0;                      // service_level_id
    int64_t ServiceLevelVMID = 0;                    // service_level_vm_id
    std::vector<std::string> AddressExclusions;      // address_exclusions
    std::vector<std::string> RemotePortExclusions;   // remote_portexclusions
    std::vector<std::string> ListnerPortExclusions;  // listner_portexclusions
    std::vector<VServerCredential> Credentials;      // unpwd
    std::vector<VServerCredential> DBCredentials;    // db_unpwd
    std::map<int64_t, std::vector<std::string>> PreferredCredentials;  // preferred_credentials
    bool UseServiceIgnore = false;                                     // use_service_ignore
    bool UseSoftwareIgnore = false;                                    // use_software_ignore
    bool UseSoftwareIgnorePattern = false;                   // use_software_ignore_pattern
    std::string ExcludeListeningPortsWindows;                // exclude_listening_ports_windows
    std::string ExcludeRemotePortsWindows;                   // exclude_remote_ports_windows
    std::string ExcludeListeningPortsNix;                    // exclude_listening_ports_nix
    std::string ExcludeRemotePortsNix;                       // exclude_remote_ports_nix
    std::string ExcludeIpsRemote;                            // exclude_ips_remote
    std::string AlternativeSudo;                             // alternate_sudo
    std::string AlternativeSudoPassword;                     // alternate_sudo_password
    bool RetrySudo = false;                                  // sudo_retry
    bool AllowSudo = false;                                  // allow_sudo
    bool AllowSu = false;                                    // allow_su
    bool CheckBanner = false;                                // check_banner
    bool UseDomainServer = false;                            // use_domain_server
    std::string LDAPUsername;                                // ldap_username
    std::string LDAPPassword;                                // ldap_password
    std::string LDAPFilter;                                  // ldap_filter
    bool UseFQDN = false;                                    // use_fqdn
    DetailsRef ExtraDetails;                                 // details
    std::vector<settings::DeviceDiscovery> DeviceDiscovery;  // device_discovery
    // Fills the discovery options of a delivery record from this task.
    void GetVSDO(VServerDiscoveryOptions& vsdo) const;

    void WriteJson(json::Writer& w) const;
};

// Server-side ignore lists from the check-in answer; keys always written.
struct Lists {
    std::vector<std::string> WinSoftwarePattern;    // win_software_pattern
    std::vector<std::string> LinuxSoftwareExact;    // linux_software_exact
    std::vector<std::string> WinServiceExact;       // win_service_exact
    std::vector<std::string> WinSoftwareExact;      // win_software_exact
    std::vector<std::string> LinuxSoftwarePattern;  // linux_software_pattern
    std::vector<std::string> LinuxServiceExact;     // linux_service_exact
    std::vector<int> NixListeningPorts;             // nix_listening_ports
    std::vector<int> NixRemotePorts;                // nix_remote_ports
    std::vector<int> WinListeningPorts;             // win_listening_ports
    std::vector<int> WinRemotePorts;                // win_remote_ports
    std::vector<std::string> IgnoredRemoteIps;      // ignored_remote_ips

    void WriteJson(json::Writer& w) const;
};

struct ToolInfo {
    std::string Tool;
    std::string ToolVersion;

    void WriteJson(json::Writer& w) const;
};

// Server access.
struct Norvane {
    std::string BaseURL;
    std::string PublicKey;  // PEM; not written
    std::string Username;
    std::string Secret;     // not written
    std::string JobID;      // job_id, always written
    int Level = 0;          // level, always written
    std::string ApiKey;     // not written
    std::string ApiSecret;  // not written

    void WriteJson(json::Writer& w) const;
};

// One switch per discovery area.
struct GetElements {
    bool CPUInfo = false;
    bool GPUInfo = false;
    bool HardwareInfo = false;
    bool MemoryInfo = false;
    bool OSDetails = false;
    bool SerialInfo = false;
    bool BiosInfo = false;
    bool PartsInfo = false;
    bool HddInfo = false;
    bool HbaInfo = false;
    bool MountPointsInfo = false;
    bool NetworkInfo = false;
    bool SoftwareInfo = false;
    bool ServicesInfo = false;
    bool ServicePortsInfo = false;
    bool ApplicationComponentsInfo = false;
    bool DiscoverSchedules = false;
    bool DiscoverUDP = false;
    bool ProviderUniqueIdentifer = false;
    bool UseProviderToken = false;
    bool ClusterInfo = false;
    bool VirtualMachines = false;
    bool DatabaseInfo = false;
    bool CollectDBUsers = false;
    bool TpmInfo = false;
    bool OtherData = false;

    void WriteJson(json::Writer& w) const;
};

struct Ignore {
    bool IgnoreHostSerial = false;
    bool IgnoreVirtualSubtype = false;
    bool IgnorePoweredOffVMS = false;
    bool IgnoreHostUUID = false;
    bool IgnoreGuestUUID = false;
    bool IgnoreIPv6 = false;
    bool IgnoreSubnets = false;
    std::vector<std::string> IgnoreLocalIps;
    std::vector<int> IgnoreLocalPorts;
    std::vector<std::string> IgnoreRemoteIps;
    std::vector<int> IgnoreRemotePorts;
    std::vector<std::string> IgnoredSoftware;
    std::vector<std::string> IgnoredServiceNames;
    std::vector<std::string> IgnoredServiceCmdArgs;
    bool UseServiceNames = false;
    bool UseServiceCmdArgs = false;
    bool UseSoftwareFile = false;
    bool UseSoftwarePatternFile = false;

    void WriteJson(json::Writer& w) const;
};

struct DiscoveryOptions {
    int Threads = 0;
    bool GetServicePortsOnly = false;
    bool GiveHostnamePrecedence = false;
    bool StripDomainSuffix = false;
    bool DiscoverLastLogin = false;
    bool CaptureHostFiles = false;
    bool StoreApplicationsConfigFiles = false;
    int64_t ConfigFileSizeLimit = 0;
    int DeviceNameFormat = 0;
    std::chrono::nanoseconds WMITimeout{0};

    void WriteJson(json::Writer& w) const;
};

// Connection defaults of remote discovery; only Init writes them.
struct ConnectionSettings {
    std::string TargetsString;    // not written
    std::vector<Target> Targets;  // not written
    std::string ExcludedString;   // not written
    int Port = 0;
    bool UseTelnet = false;
    int TelnetPort = 0;
    bool UseSSHCmdLine = false;
    bool UseLegacySSH = false;
    int Timeout = 0;
    int CommandTimeout = 0;
    bool CheckIp = false;
    int CheckThreadsNumber = 0;
    int CheckRepeatsNumber = 0;
    int CheckTimeout = 0;
    bool UseFTP = false;
    bool UseFTPS = false;
    bool UseWinRM = false;
    bool UseWinRMWithZWP = false;
    std::string URLPrefix;

    void WriteJson(json::Writer& w) const;
};

// Credentials and sudo switches.
struct AccessSettings {
    std::string CredentialsString;                   // not written
    std::vector<settings::Credentials> Credentials;  // not written
    bool UseKeyFile = false;
    std::string KeyFilePath;        // not written
    std::string KeyFilePassphrase;  // not written
    bool UseServiceAccount = false;
    bool UseLAPS = false;
    std::string LAPSUsername;
    std::string LDAPServer;
    bool UseSudo = false;
    std::string AlternativeSudo;
    std::string AlternativeSudoPassword;  // not written
    bool RetrySudo = false;
    bool AllowSudo = false;
    bool AllowSu = false;
    bool CheckBanner = false;

    void WriteJson(json::Writer& w) const;
};

// Platform module switches; only Init writes them.
struct Modules {
    bool Linux = false;
    bool Solaris = false;
    bool Mac = false;
    bool BSD = false;
    bool AIX = false;
    bool HPUX = false;
    bool OpenVMS = false;
    bool ZOS = false;
    bool Windows = false;

    void WriteJson(json::Writer& w) const;
};

// Defaults written into the device by payload preparation.
struct DefaultDevice {
    std::string Tags;
    std::string Customer;
    int64_t CustomerID = 0;
    std::string ServiceLevel;
    std::string ObjectCategory;
    std::string NewObjectCategory;

    void WriteJson(json::Writer& w) const;
};

struct DefaultIP {
    std::string VRFGroup;
    int64_t VRFGroupID = 0;

    void WriteJson(json::Writer& w) const;
};

struct DefaultSoftware {
    std::string InitialType;
    int64_t InitialTypeID = 0;

    void WriteJson(json::Writer& w) const;
};

// Directory access; nothing sets or reads it.
struct LDAP {
    bool Enabled = false;
    std::string Server;
    std::string Username;
    std::string Password;  // masked in the dump
    std::string Filter;
    bool UseFQDN = false;
    bool UseLAPS = false;
    std::string LAPSUsername;
    std::string LDAPServer;

    void WriteJson(json::Writer& w) const;
};

// Log location and level.
struct Log {
    std::string Path;
    std::string Prefix;
    std::string Level;

    void WriteJson(json::Writer& w) const;
};

struct Settings {
    nvxlogger::Logger Logger;  // not written
    settings::VServerTask VServerTask;
    settings::Lists Lists;
    bool ClearTargets = false;   // not written
    bool DeveloperMode = false;  // not written
    settings::ToolInfo ToolInfo;
    settings::Norvane Norvane;
    settings::GetElements GetElements;
    settings::Ignore Ignore;
    settings::DiscoveryOptions DiscoveryOptions;
    settings::ConnectionSettings ConnectionSettings;
    settings::AccessSettings AccessSettings;
    settings::Modules Modules;
    settings::DefaultDevice DefaultDevice;
    settings::DefaultIP DefaultIP;
    settings::DefaultSoftware DefaultSoftware;
    settings::LDAP LDAP;
    settings::Log Log;

    // Sets the defaults; touches nothing else.
    void Init();
    // Narrows the discovery switches for service-ports-only runs and for
    // first- and third-level access.
    void SetOverrideOptions();
    // Logs the settings: the whole record as JSON with every configured secret
    // masked (only when debug logging is on), then the task line at INFO.
    // Does nothing without a logger.
    void PrintToLog() const;

    // The compact JSON form of the record, unmasked (see PrintToLog).
    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::settings
