// One service found by looking for a text in the services' names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pkg/agent-types/types/services.h"

namespace quillet::common {

struct AppProcess {
    std::shared_ptr<types::ServiceData> service;
    std::string fullCommand;  // the name (or display name) that holds the text
    int64_t specIndex = -1;   // byte position of the text in fullCommand

    const std::string& FullCommand() const { return fullCommand; }
    int64_t PID() const { return service ? service->PID : 0; }
    std::string UserName() const { return service ? service->User : std::string(); }
};

}  // namespace quillet::common
