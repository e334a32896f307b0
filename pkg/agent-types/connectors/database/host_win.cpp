#include <winsock2.h>

#include <mutex>

#include "pkg/agent-types/connectors/database/host.h"

namespace quillet::database {

// Winsock is started once for the name lookups and left running.
void StartSockets() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

}  // namespace quillet::database
