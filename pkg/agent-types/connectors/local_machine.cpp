#include "pkg/agent-types/connectors/local_machine.h"

#include <memory>
#include <string_view>

#include "pkg/agent-types/connectors/wmi_connector.h"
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

void Add(std::vector<std::string>& out, const std::string& s) {
    if (!s.empty()) out.push_back(s);
}

}  // namespace

result::Error LocalMachineOperations::formatError(const result::Error& err) {
    if (!err) return {};
    return result::Error("[" + Trim(err.Text()) + "]");
}

std::vector<std::string> ConfiguredSecrets(const WMIConnector& c) {
    std::vector<std::string> out;
    const settings::Settings* s = c.Settings;
    if (!s) return out;
    const auto& a = s->AccessSettings;
    Add(out, a.AlternativeSudoPassword);
    for (const auto& cred : a.Credentials) {
        Add(out, cred.Password);
        Add(out, cred.LDAPPassword);
    }
    Add(out, a.KeyFilePassphrase);
    const auto& t = s->VServerTask;
    for (const auto& cred : t.Credentials) Add(out, cred.Password);
    for (const auto& cred : t.DBCredentials) Add(out, cred.Password);
    Add(out, t.Password);
    Add(out, t.LDAPPassword);
    Add(out, t.AlternativeSudoPassword);
    for (const auto& d : t.DeviceDiscovery) Add(out, d.Password);
    Add(out, s->LDAP.Password);
    return out;
}

std::shared_ptr<LocalOperations> NewLocalOperations() {
    return std::make_shared<LocalMachineOperations>();
}

}  // namespace quillet::connectors
