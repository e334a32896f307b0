#include <windows.h>
#define SECURITY_WIN32
#include <security.h>

#include <cstdlib>

#include "cmd/quillet/agent_steps.h"
#include "pkg/agent-types/connectors/local_operations.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/platform/utf16.h"

namespace quillet::cmd {

std::optional<std::string> GetenvUtf8(const std::string& name) {
    std::wstring wname = platform::Widen(name);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(n, L'\0');
    DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
    if (got >= n) return std::nullopt;  // changed between the two calls
    value.resize(got);
    return platform::Narrow(value);
}

std::string CurrentAccountName() {
    // DOMAIN\user, as the account is known to the system.
    ULONG n = 0;
    GetUserNameExW(NameSamCompatible, nullptr, &n);
    if (n > 0 && n < 32768) {
        std::wstring name(n, L'\0');
        if (GetUserNameExW(NameSamCompatible, name.data(), &n)) {
            name.resize(n);
            return platform::Narrow(name);
        }
    }
    return std::string();
}

std::string HostName() {
    DWORD n = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &n);
    if (n == 0 || n > 4096) return std::string();
    std::wstring name(n, L'\0');
    if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &n)) return std::string();
    name.resize(n);
    return platform::Narrow(name);
}

std::shared_ptr<types::Module> NewDiscoveryModule(
    settings::Settings& settings, const std::optional<settings::LevelData>& levelData) {
    auto connector =
        std::make_shared<connectors::WMIConnector>(&settings, connectors::NewLocalOperations());
    auto module = std::make_shared<windows::windowsModule>(&settings, std::move(connector));
    // The cloud metadata addresses can be pointed elsewhere (tests use a local stub).
    if (auto url = GetenvUtf8("QUILLET_CLOUD_METADATA_URL"); url && !url->empty())
        module->CloudMetadata.Endpoint = *url;
    if (auto url = GetenvUtf8("QUILLET_GCP_METADATA_URL"); url && !url->empty())
        module->CloudMetadata.GCPEndpoint = *url;
    if (levelData) module->LevelData = *levelData;
    return module;
}

}  // namespace quillet::cmd
