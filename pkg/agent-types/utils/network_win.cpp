// Order matters: winsock2 before windows, iphlpapi after both.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstring>
#include <vector>

#include "pkg/agent-types/utils/network.h"

namespace quillet::utils {

std::vector<std::string> GetAgentIPS() {
    std::vector<std::string> out;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buf;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buf.assign(size, 0);
        rc = GetAdaptersAddresses(
            AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
    }
    if (rc != NO_ERROR) return out;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a != nullptr; a = a->Next) {
        for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
            const SOCKADDR* sa = u->Address.lpSockaddr;
            IPBytes ip{};
            if (sa != nullptr && sa->sa_family == AF_INET &&
                u->Address.iSockaddrLength >= static_cast<INT>(sizeof(sockaddr_in))) {
                const auto* sin = reinterpret_cast<const sockaddr_in*>(sa);
                ip[10] = ip[11] = 0xff;
                std::memcpy(&ip[12], &sin->sin_addr, 4);
                out.push_back(FormatIP(ip));
            } else if (sa != nullptr && sa->sa_family == AF_INET6 &&
                       u->Address.iSockaddrLength >= static_cast<INT>(sizeof(sockaddr_in6))) {
                const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(sa);
                std::memcpy(ip.data(), &sin6->sin6_addr, 16);
                out.push_back(FormatIP(ip));
            } else {
                out.emplace_back();
            }
        }
    }
    return out;
}

}  // namespace quillet::utils
