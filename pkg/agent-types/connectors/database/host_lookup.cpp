// The name lookups through the system resolver; the same calls on both
// platforms once the sockets layer is up (platform::StartSockets).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "pkg/agent-types/connectors/database/host.h"
#include "pkg/platform/address_list.h"
#include "pkg/platform/stream_socket.h"

namespace quillet::database {

std::vector<std::string> SystemLookupHost(const std::string& name) {
    std::vector<std::string> out;
    // A nonzero result from platform::StartSockets ends the lookup with no addresses.
    if (platform::StartSockets()) return out;
    if (name.empty()) return out;
    addrinfo hints{};
    // Asking for stream sockets alone keeps an address from being listed once per socket type.
    hints.ai_socktype = SOCK_STREAM;
    platform::AddressList res;
    if (getaddrinfo(name.c_str(), nullptr, &hints, res.Put()) != 0) return out;
    for (addrinfo* p = res.Get(); p; p = p->ai_next) {
        char host[NI_MAXHOST];
        // Each address becomes numeric text; any entry that fails to convert is skipped.
        if (getnameinfo(p->ai_addr, static_cast<socklen_t>(p->ai_addrlen), host, sizeof host,
                        nullptr, 0, NI_NUMERICHOST) == 0) {
            out.push_back(host);
        }
    }
    return out;
}

std::vector<std::string> SystemLookupAddr(const std::string& address) {
    std::vector<std::string> out;
    if (platform::StartSockets()) return out;
    addrinfo hints{};
    // Only a literal address is accepted, so no forward name lookup happens here.
    hints.ai_flags = AI_NUMERICHOST;
    platform::AddressList res;
    if (address.empty() || getaddrinfo(address.c_str(), nullptr, &hints, res.Put()) != 0)
        return out;
    char host[NI_MAXHOST];
    // Only the first result is used, and NI_NAMEREQD makes an address without a name give an empty
    // list instead of its numeric form.
    if (getnameinfo(res.Get()->ai_addr, static_cast<socklen_t>(res.Get()->ai_addrlen), host,
                    sizeof host, nullptr, 0, NI_NAMEREQD) == 0) {
        out.push_back(host);
    }
    return out;
}

std::string AgentHostName() {
    if (platform::StartSockets()) return std::string();
    char buf[256] = {};
    // The buffer starts zeroed and one byte is held back, so a cut-off name stays terminated.
    if (gethostname(buf, sizeof buf - 1) != 0) return std::string();
    return buf;
}

}  // namespace quillet::database
