/*
 * Builds the Windows module and connects it to the Module interface that payload preparation
 * calls. The constructor installs default program lookup, program trust, path expansion and
 * environment reading, which tests may replace. Most interface methods forward to CommonModule.
 * The two prepare steps fill the connector's cache, first with the base request list and then with
 * the detail list. GetPayload builds through CommonModule and only then frees the connector's
 * batch and the kept service list.
 */
#include "pkg/agent-types/modules/windows/windows_module.h"

#include "pkg/agent-types/modules/windows/query_plan.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/ostypes.h"
#include "pkg/platform/env_text.h"
#include "pkg/platform/program_trust.h"

namespace quillet::windows {

windowsModule::windowsModule(settings::Settings* settings,
                             std::shared_ptr<connectors::Connector> connector) {
    newed = true;
    _impl = this;
    Settings = settings;
    Connector = std::move(connector);
    // With null settings the Logger is left as it was.
    if (settings) Logger = settings->Logger;
    // These defaults are plain members, so tests can assign replacements after construction.
    ProgramLookup = [](const std::string& name) { return platform::FindProgramOnPath(name); };
    ProgramTrust = [](const std::string& path) {
        return platform::WritableOnlyByAdministrators(path);
    };
    ExpandPath = [](const std::string& path) { return platform::ExpandEnvironmentText(path); };
    Environment = [](const std::string& name) { return platform::EnvironmentVariable(name); };
}

// The collectors are the only readers of the batches' results and of the
// service list kept for the application discoverers: once the payload is
// built they are freed, before the report takes its encoded forms.
std::shared_ptr<types::Payload> windowsModule::GetPayload() {
    // The payload is built first, because the collectors read the batch results and Services while
    // it is built.
    std::shared_ptr<types::Payload> built = CommonModule::GetPayload();
    if (Connector) Connector->ReleaseBatch();
    // Swapping with an empty vector frees the capacity as well as the elements.
    std::vector<types::ServiceData>().swap(Services);
    return built;
}

void windowsModule::GetRootSSHPermission(types::Payload& payload) {
    CommonModule::GetRootSSHPermission(payload);
}

common::TextAndStatus windowsModule::WebRequest(const std::string& url, const std::string& method,
                                                const utils::SimpleHeader* header) {
    return CommonModule::WebRequest(url, method, header);
}

void windowsModule::GetEnv(const std::string&) {}

common::TextAndStatus windowsModule::ExecuteProgram(const std::string&, const std::string&, bool) {
    // Always returns empty text with status Nop; programs are never run here.
    return {std::string(), types::DiscoveryScoreNop};
}

void windowsModule::FillErrorCounts(types::DiscoveryTarget& target) {
    CommonModule::FillErrorCounts(target);
}
bool windowsModule::GetNoSudo() {
    return CommonModule::GetNoSudo();
}
int64_t windowsModule::GetSudoCmdCounter() {
    return CommonModule::GetSudoCmdCounter();
}
std::string windowsModule::GetSudoError() {
    return CommonModule::GetSudoError();
}
bool windowsModule::GetSudoFailed() {
    return CommonModule::GetSudoFailed();
}
bool windowsModule::GetSudoerStatus() {
    return CommonModule::GetSudoerStatus();
}

std::string windowsModule::GetOSString() {
    const auto& names = utils::OSTypeNames();
    // Returns the OS-type name listed under 25, or "Windows" when the table has none.
    auto it = names.find(25);
    return it != names.end() ? it->second : std::string("Windows");
}

bool windowsModule::prepareDataBase() {
    // The base list is filled with true, and the detail list below with false.
    return Connector->FillCacheForCommands(BaseRequests(*Settings), true);
}

void windowsModule::prepareDataDetail() {
    // Resetting lets the next vendor test read SoftwareTop again from the new cache.
    softwareVendors_.reset();
    Connector->FillCacheForCommands(
        DetailRequests(*Settings, Connector->DoesSupport(connectors::SupportSidLookup)), false);
}

}  // namespace quillet::windows
