#include "cmd/quillet/output_secrets.h"

#include "pkg/agent-types/connectors/exec_log.h"
#include "pkg/agent-types/settings/dump.h"
#include "pkg/agent-types/utils/secrets.h"
#include "pkg/nvx-shared/nvxlogger/secret_texts.h"

namespace quillet::cmd {

std::vector<std::string> OutputSecretForms(const settings::Settings& s,
                                           const std::vector<std::string>& more) {
    std::vector<std::string> secrets = settings::ConfiguredSecrets(s);
    for (const auto& secret : more) {
        if (!secret.empty()) secrets.push_back(secret);
    }
    // The forms that console output gives them are secrets of their own: a
    // log line may quote that output, escaped, in a JSON text.
    return utils::SecretTextForms(
        connectors::WithOutputForms(secrets, connectors::ConsoleOutputForms));
}

void MaskSecretsInOutput(const settings::Settings& s, const std::vector<std::string>& more) {
    nvxlogger::SetSecretTexts(OutputSecretForms(s, more));
}

}  // namespace quillet::cmd
