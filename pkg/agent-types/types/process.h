// A running process of the host, kept by the discovery module beside the
// payload (it has no JSON form).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pkg/agent-types/types/services.h"

namespace quillet::types {

struct Process {
    std::string Ruser;    // the running account
    std::string Command;  // the process name
    int64_t PID = 0;
    std::string Cmd;  // the command line
    std::string Caption;
    std::string ExecutablePath;

    // A service record standing for this process.
    std::shared_ptr<ServiceData> ToService() const;
};

}  // namespace quillet::types
