/*
 * Holds the LocalMachineOperations members that are not tied to cmd.exe or the registry: error
 * bracketing, and the WMI method path that forwards to QueryMethods under the connector's WMI
 * time-out. It also has the connector's secret list used for log masking, and the factory behind
 * NewLocalOperations.
 */
#include "pkg/agent-types/connectors/local_machine.h"

#include <memory>

#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/dump.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::connectors {

result::Error LocalMachineOperations::formatError(const result::Error& err) {
    // An empty error stays empty, so callers can still test the result as false.
    if (!err) return {};
    return result::Error("[" + utils::TrimAsciiSpace(err.Text()) + "]");
}

result::Result<windata::WMIRows> LocalMachineOperations::getWmiObjectDispatchList(
    WMIConnector& c, const windata::WMIQuery& query) {
    queryResult answer = QueryMethods(query, c.wmiTimeout());
    // On failure, the rows gathered so far are returned together with the error, which is left
    // unformatted.
    if (answer.err) return {std::move(answer.res), answer.err};
    return std::move(answer.res);
}

std::vector<std::string> ConfiguredSecrets(const WMIConnector& c) {
    // A connector without settings has no secrets, so nothing gets masked.
    if (!c.Settings) return {};
    return settings::ConfiguredSecrets(*c.Settings);
}

std::shared_ptr<LocalOperations> NewLocalOperations() {
    return std::make_shared<LocalMachineOperations>();
}

}  // namespace quillet::connectors
