#include <windows.h>

#include <vector>

#include "cmd/quillet/agent_steps.h"
#include "pkg/agent-types/connectors/local_operations.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/platform/env_text.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::cmd {

std::string CurrentAccountName() {
    // DOMAIN\user, as the account is known to the system: the process token's
    // user looked up by advapi32 (the security DLL's name call would load the
    // logon packages into every run for this one name).
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::string();
    platform::UniqueHandle token(raw);
    DWORD size = 0;
    // The first call, with no buffer, only reports the needed size. The 65536 cap bounds the
    // allocation.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0 || size > 65536) return std::string();
    std::vector<unsigned char> buf(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buf.data(), size, &size)) return std::string();
    PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
    DWORD nameLen = 0, domainLen = 0;
    SID_NAME_USE use;
    // The same two-call pattern applies here. On the sizing call the lengths include the
    // terminator; on success they exclude it, which is why both strings are resized afterwards.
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
    // The sizing call reports the length with the terminator, and the filling call sets n to the
    // length without it.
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
    if (auto url = platform::EnvironmentVariable("QUILLET_CLOUD_METADATA_URL");
        url && !url->empty())
        module->CloudMetadata.Endpoint = *url;
    if (auto url = platform::EnvironmentVariable("QUILLET_GCP_METADATA_URL"); url && !url->empty())
        module->CloudMetadata.GCPEndpoint = *url;
    // Level data is copied into the module only when the run has some.
    if (levelData) module->LevelData = *levelData;
    return module;
}

}  // namespace quillet::cmd
