#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "pkg/agent-types/connectors/database/host.h"

namespace quillet::database {

std::string AgentHostName() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return std::string();
    return buf;
}

std::vector<std::string> SystemLookupHost(const std::string& name) {
    std::vector<std::string> out;
    if (name.empty()) return out;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0) return out;
    for (addrinfo* p = res; p; p = p->ai_next) {
        char host[NI_MAXHOST];
        if (getnameinfo(p->ai_addr, p->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) ==
            0) {
            out.push_back(host);
        }
    }
    freeaddrinfo(res);
    return out;
}

std::vector<std::string> SystemLookupAddr(const std::string& address) {
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* res = nullptr;
    if (address.empty() || getaddrinfo(address.c_str(), nullptr, &hints, &res) != 0) return out;
    char host[NI_MAXHOST];
    if (getnameinfo(res->ai_addr, res->ai_addrlen, host, sizeof host, nullptr, 0, NI_NAMEREQD) ==
        0) {
        out.push_back(host);
    }
    freeaddrinfo(res);
    return out;
}

}  // namespace quillet::database
