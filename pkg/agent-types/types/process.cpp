/*
 * Builds a service record in state "Running" from a process: Cmd fills both the service name and
 * the command name, Command trimmed by TrimRightChars of ":" and then of spaces gives the display
 * name, and the running account, PID and executable path carry over.
 */
#include "pkg/agent-types/types/process.h"

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"

namespace quillet::types {

std::shared_ptr<ServiceData> Process::ToService() const {
    auto service = std::make_shared<ServiceData>();
    service->DisplayName = utils::TrimSpace(unicode::TrimRightChars(Command, ":", 1));
    service->User = Ruser;
    service->PID = PID;
    service->ServiceName = Cmd;
    service->CommandName = Cmd;
    service->State = "Running";
    service->Path = ExecutablePath;
    return service;
}

}  // namespace quillet::types
