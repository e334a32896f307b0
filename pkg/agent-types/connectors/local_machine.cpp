#include "pkg/agent-types/connectors/local_machine.h"

#include <memory>

#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/dump.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::connectors {

result::Error LocalMachineOperations::formatError(const result::Error& err) {
    if (!err) return {};
    return result::Error("[" + utils::TrimAsciiSpace(err.Text()) + "]");
}

std::vector<std::string> ConfiguredSecrets(const WMIConnector& c) {
    if (!c.Settings) return {};
    return settings::ConfiguredSecrets(*c.Settings);
}

std::shared_ptr<LocalOperations> NewLocalOperations() {
    return std::make_shared<LocalMachineOperations>();
}

}  // namespace quillet::connectors
