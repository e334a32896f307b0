// The reads of this machine behind the local connector: commands through
// cmd.exe and PowerShell, URL reads, WMI method calls, registry trees, and the
// bracketed error texts that the connector's failure rule classifies.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/local_operations.h"

namespace quillet::connectors {

// A command that runs longer than this is stopped with everything it started.
inline constexpr std::chrono::minutes kCommandTimeLimit{10};
// A URL read whose server takes longer than this to answer is given up.
inline constexpr std::chrono::minutes kUrlReadTimeLimit{2};

class LocalMachineOperations : public LocalOperations {
  public:
    // Runs Command with Args through "<system>\cmd.exe /C"; "powershell.exe"
    // is started directly from the system directory with Args as its own
    // arguments. Counts one run. Gives the output (without surrounding white
    // space on success, as captured on failure) and the formatted error.
    result::Result<std::string> getExecData(WMIConnector& c, const windata::WinExec& exec) override;
    // Counts one run; gives the body of any answer or the transport error.
    result::Result<std::string> getUrlData(WMIConnector& c, const std::string& url,
                                           const std::string& method,
                                           const utils::SimpleHeader* header) override;
    // Selects all from Table (with Condition), reads Columns and calls each of
    // Methods on every object: on the WMI engine's worker, under the
    // connector's WMI time-out, as the queries are.
    result::Result<windata::WMIRows> getWmiObjectDispatchList(
        WMIConnector& c, const windata::WMIQuery& query) override;
    result::Result<windata::NetRegistryData> getRegistryTree(
        WMIConnector& c, const windata::RegistryRequest& request) override;
    result::Result<windata::NetRegistryData> getRegistryData(
        WMIConnector& c, const windata::RegistryRequest& request) override;
    result::Result<windata::NetRegistryData> readRegistryKeyTree(
        WMIConnector& c, const std::string& path, const std::vector<std::string>& ignoreSubtrees,
        int depth) override;
    // "[text]" with surrounding white space removed; no error stays no error.
    result::Error formatError(const result::Error& err) override;
};

// The configured secrets of the connector's settings, masked in every
// command line and output that is logged.
std::vector<std::string> ConfiguredSecrets(const WMIConnector& c);

}  // namespace quillet::connectors
