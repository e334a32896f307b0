// The last use of an account on the host.
#pragma once

#include <string>

#include "pkg/agent-types/types/time.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

struct LastLogin {
    std::string SID;
    std::string Domain;
    std::string Username;
    Time LastUseTime;  // always written, also the zero time

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
