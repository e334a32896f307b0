// The agent's command-line options: the values given (or defaulted) for one
// run, and the registration of every option with its help text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cmd/quillet/flagset.h"

namespace quillet::cmd {

struct Options {
    // Internal task options; accepted and read by nothing.
    std::string taskJson;        // O
    std::string zippedTaskJson;  // Oz
    std::string tempFileJson;    // Of

    std::string host;
    bool version = false;
    bool debug = false;
    bool dryRun = false;
    bool offline = false;
    std::string configFile;
    std::string sudoPassword;
    std::string ignoreRemotePorts;
    std::string ignoreLocalPorts;
    std::string ignoreRemoteIps;
    std::string ignoreLocalIps;
    bool ignoreDomain = false;
    bool ignoreIPv6 = false;
    bool ignoreSubnets = false;
    bool extendedLogs = false;
    bool quiet = false;
    bool lightMode = false;
    bool hostnamePrecedence = false;
    int64_t deviceNameFormat = 1;
    std::string deviceTags;
    std::string deviceCustomer;
    std::string deviceServiceLevel;
    std::string deviceObjectCategory;
    std::string newDeviceObjectCategory;
    std::string ipVrfGroup;
    std::string softwareInitialGroup;
    bool useGlobalIgnoreSoftwareFile = false;
    bool useGlobalIgnoreSoftwarePatternFile = false;
    bool discoverLastLogin = false;
    bool captureHostFiles = false;
    bool storeConfigFiles = false;
    bool skipCpuInfo = false;
    bool skipGpuInfo = false;
    bool skipHardwareInfo = false;
    bool skipMemoryInfo = false;
    bool skipOsDetails = false;
    bool skipSerials = false;
    bool skipBios = false;
    bool skipParts = false;
    bool skipHdd = false;
    bool skipHba = false;
    bool skipMountPoints = false;
    bool skipNetwork = false;
    bool skipSoftware = false;
    bool skipServices = false;
    bool skipServicePorts = false;
    bool skipVirtualMachines = false;
    bool skipClusterInfo = false;
    bool skipDatabaseInfo = false;
    bool skipOtherData = false;
    bool skipAwsInstanceInfo = false;
    bool skipProviderUniqueIdentifier = false;
    bool useAwsToken = false;
    bool useProviderToken = false;
    bool skipTpmInfo = false;
    bool prioritizeDnsName = false;
    bool servicePortsOnly = false;
    std::string wmiTimeout = "120s";
};

// The WMI time-out of the default "120s", kept also for a value that is not a
// duration.
inline constexpr std::chrono::seconds kDefaultWmiTimeout{120};

// Registers every option of the agent on the parser, bound to the record.
void RegisterOptions(FlagSet& flags, Options& options);

// The parsed command line of one run.
class CommandLine {
  public:
    explicit CommandLine(std::string program) : flags_(std::move(program)) {
        RegisterOptions(flags_, options_);
    }
    FlagSet::Outcome Parse(const std::vector<std::string>& args) { return flags_.Parse(args); }
    const Options& Get() const { return options_; }
    const FlagSet& Flags() const { return flags_; }
    // True when an option of that exact name was given on the command line.
    bool CheckForArg(const std::string& name) const { return flags_.IsSet(name); }

  private:
    Options options_;
    FlagSet flags_;
};

}  // namespace quillet::cmd
