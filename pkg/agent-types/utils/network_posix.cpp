#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <map>

#include "pkg/agent-types/utils/network.h"

namespace quillet::utils {

std::vector<std::string> GetAgentIPS() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    // Interface by interface, in the order the interfaces first appear.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> byName;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_name == nullptr) continue;
        int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        IPBytes ip{};
        if (family == AF_INET) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            ip[10] = ip[11] = 0xff;
            std::memcpy(&ip[12], &sin->sin_addr, 4);
        } else {
            const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            std::memcpy(ip.data(), &sin6->sin6_addr, 16);
        }
        std::string name = a->ifa_name;
        if (!byName.count(name)) order.push_back(name);
        byName[name].push_back(FormatIP(ip));
    }
    freeifaddrs(list);
    for (const auto& name : order) {
        for (auto& ip : byName[name]) out.push_back(std::move(ip));
    }
    return out;
}

}  // namespace quillet::utils
