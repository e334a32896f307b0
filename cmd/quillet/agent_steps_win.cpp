#include <windows.h>

#include <cstdlib>
#include <vector>

#include "cmd/quillet/agent_steps.h"
#include "pkg/agent-types/connectors/local_operations.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/platform/handle_win.h"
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
    // DOMAIN\user, as the account is known to the system: the process token's
    // user looked up by advapi32 (the security DLL's name call would load the
    // logon packages into every run for this one name).
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::string();
    platform::UniqueHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0 || size > 65536) return std::string();
    std::vector<unsigned char> buf(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buf.data(), size, &size)) return std::string();
    PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
    DWORD nameLen = 0, domainLen = 0;
    SID_NAME_USE use;
    LookupAccountSidW(nullptr, sid, nullptr, &nameLen, nullptr, &domainLen, &use);
    if (nameLen == 0 || nameLen > 32768 || domainLen > 32768) return std::string();
    std::wstring name(nameLen, L'\0'), domain(domainLen, L'\0');
    if (!LookupAccountSidW(nullptr, sid, name.data(), &nameLen, domain.data(), &domainLen, &use))
        return std::string();
    name.resize(nameLen);
    domain.resize(domainLen);
    return platform::Narrow(domain.empty() ? name : domain + L"\\" + name);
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

std::shared_ptr<types::Module> NewDiscoveryModule(settings::Settings& settings) {
    auto connector =
        std::make_shared<connectors::WMIConnector>(&settings, connectors::NewLocalOperations());
    auto module = std::make_shared<windows::windowsModule>(&settings, std::move(connector));
    // The cloud metadata addresses can be pointed elsewhere (tests use a local stub).
    if (auto url = GetenvUtf8("QUILLET_CLOUD_METADATA_URL"); url && !url->empty())
        module->CloudMetadata.Endpoint = *url;
    if (auto url = GetenvUtf8("QUILLET_GCP_METADATA_URL"); url && !url->empty())
        module->CloudMetadata.GCPEndpoint = *url;
    return module;
}

}  // namespace quillet::cmd
