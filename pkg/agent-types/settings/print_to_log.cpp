/*
 * Writes the settings to the run's logger, and builds the masked dump only after IsDebugLogging
 * says it will be logged.
 */
#include "pkg/agent-types/settings/dump.h"
#include "pkg/agent-types/settings/settings.h"

namespace quillet::settings {

void Settings::PrintToLog() const {
    if (!Logger) return;
    if (Logger->IsDebugLogging()) Logger->Debugf("Discovery settings: %s", MaskedDump(*this));
    Logger->Infof("task type: %s, id: %d, name: %s, server: %s", VServerTask.TaskType,
                  VServerTask.ID, VServerTask.Name, VServerTask.Server);
}

}  // namespace quillet::settings
