#include "pkg/agent-types/types/process.h"

#include "pkg/agent-types/utils/strings.h"

namespace quillet::types {

std::shared_ptr<ServiceData> Process::ToService() const {
    auto service = std::make_shared<ServiceData>();
    std::string_view name = Command;
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    service->DisplayName = utils::TrimSpace(name);
    service->User = Ruser;
    service->PID = PID;
    service->ServiceName = Cmd;
    service->CommandName = Cmd;
    service->State = "Running";
    service->Path = ExecutablePath;
    return service;
}

}  // namespace quillet::types
