// The local connector of a run: reads this machine through WMI (the engine of
// wmi_client.h), and through LocalOperations for commands, PowerShell, URLs,
// WMI method calls and the registry.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/local_operations.h"
#include "pkg/agent-types/connectors/win_reg_connector.h"

namespace quillet::connectors {

class WMIConnector : public winRegConnector {
  public:
    // The run's connector: the settings' logger and the settings, capability
    // 4, and the two registry slots bound to local's reader and formatter.
    // The agent core passes NewLocalOperations(); a connector built without
    // operations answers every non-WMI read with an error.
    WMIConnector(settings::Settings* settings, std::shared_ptr<LocalOperations> local);
    // The slots refer to this connector: it is never copied.
    WMIConnector(const WMIConnector&) = delete;
    WMIConnector& operator=(const WMIConnector&) = delete;

    // Checks the batch (refused: logged, nothing runs, the caches keep what
    // they held, true); then replaces the caches and runs every item in order,
    // storing its value and error under its key. Answers false.
    bool FillCacheForCommands(const std::vector<windata::Request>& requests, bool flag) override;

    DiscoveryScoreStatus GetWMIData(const windata::WMIQuery& query, bool flag,
                                    const WMICallback& callback) override;
    DiscoveryScoreStatus GetExecData(const windata::WinExec& exec, bool flag,
                                     const TextCallback& callback) override;
    DiscoveryScoreStatus GetPowerShellData(const std::string& script, bool flag,
                                           const TextCallback& callback) override;
    DiscoveryScoreStatus GetUrlData(const std::string& url, const std::string& method,
                                    const utils::SimpleHeader* header, bool flag,
                                    const TextCallback& callback) override;
    DiscoveryScoreStatus GetRegistryData(const windata::RegistryRequest& request, bool flag,
                                         const RegistryCallback& callback) override;

    // One WMI read (counted): the method path for a query with Methods,
    // otherwise the engine's query, both under the settings' WMI time-out.
    // Gives the rows and the formatted error.
    result::Result<windata::WMIRows> getWMIData(const windata::WMIQuery& query);
    // The settings' WMI time-out of every query and method call; zero (no
    // limit) without settings.
    std::chrono::nanoseconds wmiTimeout() const;

  private:
    result::Error bracket(const result::Error& err) const;
    std::shared_ptr<LocalOperations> local_;
};

}  // namespace quillet::connectors
