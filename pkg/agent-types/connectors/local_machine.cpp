#include "pkg/agent-types/connectors/local_machine.h"

#include <memory>
#include <string_view>

#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/dump.h"
#include "pkg/agent-types/settings/settings.h"

namespace quillet::connectors {

namespace {

std::string Trim(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return "";
    size_t e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

result::Error LocalMachineOperations::formatError(const result::Error& err) {
    if (!err) return {};
    return result::Error("[" + Trim(err.Text()) + "]");
}

std::vector<std::string> ConfiguredSecrets(const WMIConnector& c) {
    if (!c.Settings) return {};
    return settings::ConfiguredSecrets(*c.Settings);
}

std::shared_ptr<LocalOperations> NewLocalOperations() {
    return std::make_shared<LocalMachineOperations>();
}

}  // namespace quillet::connectors
