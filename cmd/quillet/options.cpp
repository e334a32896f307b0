/*
 * Binds each command-line option to a field of Options. Every call gives the flag set a pointer to
 * one field, the option's name, the value the field holds when the option is absent, and the help
 * text; the flag set does the parsing, and the fields are read afterwards.
 */
#include "cmd/quillet/options.h"

namespace quillet::cmd {

// The flag set keeps pointers into o, so o must outlive every parse done with flags.
void RegisterOptions(FlagSet& flags, Options& o) {
    // The internal task options come first, as the shared library registers them.
    flags.StringVar(&o.taskJson, "O", "", "task JSON field (internal)");
    flags.StringVar(&o.zippedTaskJson, "Oz", "", "zipped task JSON field (internal)");
    flags.StringVar(&o.tempFileJson, "Of", "", "temp file JSON field (internal)");
    // Text options such as this one default to empty, so in Options an option left out and one
    // given as an empty string look the same.
    flags.StringVar(&o.host, "host", "", "overrides built-in host");
    flags.BoolVar(&o.version, "version", false, "print version number and exit");
    flags.BoolVar(&o.debug, "debug", false,
                  "prints the data being sent and result of post operation");
    flags.BoolVar(&o.dryRun, "dry-run", false,
                  "doesn't do a post, just prints the data to be sent");
    flags.BoolVar(&o.offline, "offline", false,
                  "doesn't connect with Norvane, just prints the encrypted data to be sent");
    flags.StringVar(&o.configFile, "config-file", "",
                    "reads the config from an encrypted file (Only works for signed binaries. "
                    "Ignored Otherwise)");
    flags.StringVar(
        &o.sudoPassword, "sudo-password", "",
        "sudo password used in some OSes (Mac, Linux) to get information about the system");
    // The four ignore lists arrive in Options as raw text; ParsePortList and ParseAddressList in
    // lists.cpp parse text of this form, for example "80,8000-8002" gives 80, 8000, 8001 and 8002.
    flags.StringVar(&o.ignoreRemotePorts, "ignore-remote-ports", "",
                    "sets list of remote ports to ignore");
    flags.StringVar(&o.ignoreLocalPorts, "ignore-local-ports", "",
                    "sets list of local ports to ignore");
    flags.StringVar(&o.ignoreRemoteIps, "ignore-remote-ips", "",
                    "sets list of remote IPs to ignore");
    flags.StringVar(&o.ignoreLocalIps, "ignore-local-ips", "", "sets list of local IPs to ignore");
    // Each of these booleans defaults to false, so its field is true only when the option is
    // given.
    flags.BoolVar(&o.ignoreDomain, "ignore-domain", false, "ignore domain");
    flags.BoolVar(&o.ignoreIPv6, "ignore-ipv6", false, "ignore IPv6 addresses");
    flags.BoolVar(&o.ignoreSubnets, "ignore-subnets", false, "ignore subnets");
    flags.BoolVar(&o.extendedLogs, "extended-logs", false, "enables extended logs");
    // quiet and extended-logs are separate fields; nothing here rejects giving both.
    flags.BoolVar(&o.quiet, "quiet", false, "disables all logs");
    flags.BoolVar(&o.lightMode, "light-mode", false,
                  "reduces CPU utilization by cost of discovery speed");
    flags.BoolVar(&o.hostnamePrecedence, "hostname-precedence", false,
                  "sets device name as 'new name' to prevent creation of new device if only "
                  "hostname was changed");
    // The only integer option, defaulting to 1; nothing here limits it to the four values its help
    // lists.
    flags.IntVar(&o.deviceNameFormat, "device-name-format", 1,
                 "1 - hostname, 2 - hostname + domain, 3 - hostname and hostname+domain as alias, "
                 "4 - hostname+doman and hostname as alias");
    // The device defaults are stored as given, with no check of their content here.
    flags.StringVar(&o.deviceTags, "device-tags", "", "default device tags");
    flags.StringVar(&o.deviceCustomer, "device-customer", "", "default device customer");
    flags.StringVar(&o.deviceServiceLevel, "device-service-level", "",
                    "default device service level");
    flags.StringVar(&o.deviceObjectCategory, "device-object-category", "",
                    "default device object category");
    flags.StringVar(&o.newDeviceObjectCategory, "new-device-object-category", "",
                    "new device object category");
    flags.StringVar(&o.ipVrfGroup, "ip-vrf-group", "", "default IP VRF group");
    flags.StringVar(&o.softwareInitialGroup, "software-initial-group", "",
                    "default software group");
    flags.BoolVar(&o.useGlobalIgnoreSoftwareFile, "use-global-ignore-software-file", false,
                  "use global ignore software file");
    flags.BoolVar(&o.useGlobalIgnoreSoftwarePatternFile, "use-global-ignore-software-pattern-file",
                  false, "use global ignore software pattern file");
    flags.BoolVar(&o.discoverLastLogin, "discover-last-login", false, "discover last login");
    flags.BoolVar(&o.captureHostFiles, "capture-host-files", false, "capture hosts files");
    flags.BoolVar(&o.storeConfigFiles, "store-config-files", false, "store configuration files");
    // Every skip-* option is a boolean defaulting to false, each tied to its own field, so any set
    // of them can be combined.
    flags.BoolVar(&o.skipCpuInfo, "skip-cpu-info", false, "disables CPU info discovery");
    flags.BoolVar(&o.skipGpuInfo, "skip-gpu-info", false, "disables GPU info discovery");
    flags.BoolVar(&o.skipHardwareInfo, "skip-hardware-info", false, "disables hardware discovery");
    flags.BoolVar(&o.skipMemoryInfo, "skip-memory-info", false, "disables memory discovery");
    flags.BoolVar(&o.skipOsDetails, "skip-os-details", false, "disables OS discovery");
    flags.BoolVar(&o.skipSerials, "skip-serials", false, "disables serial numbers discovery");
    flags.BoolVar(&o.skipBios, "skip-bios", false, "disables bios discovery");
    flags.BoolVar(&o.skipParts, "skip-parts", false, "disables parts discovery");
    flags.BoolVar(&o.skipHdd, "skip-hdd", false, "disables HDD discovery");
    flags.BoolVar(&o.skipHba, "skip-hba", false, "disables HBA discovery");
    flags.BoolVar(&o.skipMountPoints, "skip-mount-points", false,
                  "disables mount points discovery");
    flags.BoolVar(&o.skipNetwork, "skip-network", false, "disables network discovery");
    flags.BoolVar(&o.skipSoftware, "skip-software", false, "disables software discovery");
    flags.BoolVar(&o.skipServices, "skip-services", false, "disables services discovery");
    flags.BoolVar(&o.skipServicePorts, "skip-service-ports", false,
                  "disables service ports discovery");
    flags.BoolVar(&o.skipVirtualMachines, "skip-virtual-machines", false, "disables VM discovery");
    flags.BoolVar(&o.skipClusterInfo, "skip-cluster-info", false,
                  "disables cluster info discovery (Windows only)");
    flags.BoolVar(&o.skipDatabaseInfo, "skip-database-info", false, "disables database discovery");
    flags.BoolVar(&o.skipOtherData, "skip-other-data", false, "disables other data");
    // The AWS forms stay registered beside the provider options that follow, each with its own
    // field, so both spellings parse.
    flags.BoolVar(&o.skipAwsInstanceInfo, "skip-aws-instance-info", false,
                  "disables AWS instance info discovery (depricated)");
    flags.BoolVar(&o.skipProviderUniqueIdentifier, "skip-provider-unique-identifier", false,
                  "disables instance unique identifier lookup");
    flags.BoolVar(&o.useAwsToken, "use-aws-token", false,
                  "use generated token to get AWS instance info (depricated)");
    flags.BoolVar(&o.useProviderToken, "use-provider-token", false,
                  "use generated token to get instance info ");
    flags.BoolVar(&o.skipTpmInfo, "skip-tpm-info", false, "disables TPM info discovery");
    flags.BoolVar(&o.prioritizeDnsName, "prioritize-dns-name", false, "Prioritize DNS domain name");
    flags.BoolVar(&o.servicePortsOnly, "service-ports-only", false,
                  "returns only service ports data");
    // Kept as text here; WmiTimeoutFromOption turns this default into 120 × 1,000,000,000 =
    // 120,000,000,000 ns, and gives zero for text that fails its checks.
    flags.StringVar(&o.wmiTimeout, "wmi-timeout", "120s",
                    "WMI command timeout, units allowed are \"ns\", \"us\" (or \"µs\"), \"ms\", "
                    "\"s\", \"m\", \"h\" (as 90s, 2m or 1h30m); 0 or less: no limit; a value "
                    "that is not a duration keeps 120s");
}

}  // namespace quillet::cmd
