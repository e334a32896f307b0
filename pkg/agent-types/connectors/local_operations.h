// The reads of the local machine behind WMIConnector other than WMI queries:
// commands, URL reads, WMI method calls, registry trees and the bracketed
// error texts. WMIConnector turns their errors into statuses and counters and
// calls the callbacks; an implementation only reads, counts each run on the
// connector's totalCmds where a run counts, and formats errors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/types/windata/net_registry_data.h"
#include "pkg/agent-types/types/windata/registry_request.h"
#include "pkg/agent-types/types/windata/win_exec.h"
#include "pkg/agent-types/types/windata/wmi_query.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::utils {
struct SimpleHeader;
}

namespace quillet::connectors {

class WMIConnector;

class LocalOperations {
  public:
    virtual ~LocalOperations() = default;

    // Runs one command through cmd.exe /C (powershell.exe for a PowerShell
    // script): the output and the formatted error.
    virtual result::Result<std::string> getExecData(WMIConnector& c,
                                                    const windata::WinExec& exec) = 0;
    // Reads one URL: the body of any answer, or the (unformatted) error.
    virtual result::Result<std::string> getUrlData(WMIConnector& c, const std::string& url,
                                                   const std::string& method,
                                                   const utils::SimpleHeader* header) = 0;
    // The method path of a query with Methods: the rows gathered and an
    // unformatted error.
    virtual result::Result<windata::WMIRows> getWmiObjectDispatchList(
        WMIConnector& c, const windata::WMIQuery& query) = 0;
    // A batch item's registry tree, wildcard included; the error formatted.
    virtual result::Result<windata::NetRegistryData> getRegistryTree(
        WMIConnector& c, const windata::RegistryRequest& request) = 0;
    // A direct registry read with the view marker and without the wildcard;
    // the error formatted.
    virtual result::Result<windata::NetRegistryData> getRegistryData(
        WMIConnector& c, const windata::RegistryRequest& request) = 0;
    // The key-tree reader bound to the connector's getRegistryDataImpl slot.
    virtual result::Result<windata::NetRegistryData> readRegistryKeyTree(
        WMIConnector& c, const std::string& path, const std::vector<std::string>& ignoreSubtrees,
        int depth) = 0;
    // The error formatter bound to the connector's formatError slot.
    virtual result::Error formatError(const result::Error& err) = 0;
};

// The operations of this machine; defined with them.
std::shared_ptr<LocalOperations> NewLocalOperations();

}  // namespace quillet::connectors
