// The run's configured secrets, handed to the logger's last-step mask as soon
// as they are known, so that no log line and nothing written to standard
// error carries them, whatever code wrote it.
#pragma once

#include <string>
#include <vector>

#include "pkg/agent-types/settings/settings.h"

namespace quillet::cmd {

// What a line may carry of the configured secrets of the record and the
// given ones: as they stand and as the decoded output of console programs
// shows them (connectors::ConsoleOutputForms), each of them also with the
// forms that no reading of a line's escapes gives (utils::SecretTextForms);
// the log's mask reads the escapes of every line.
std::vector<std::string> OutputSecretForms(const settings::Settings& s,
                                           const std::vector<std::string>& more);

// Sets those forms as the texts that the log and standard error mask
// (nvxlogger/secret_texts.h), in place of any set before.
void MaskSecretsInOutput(const settings::Settings& s, const std::vector<std::string>& more = {});

}  // namespace quillet::cmd
