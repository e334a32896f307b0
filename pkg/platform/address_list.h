// The owned list of addresses that getaddrinfo found, freed with
// freeaddrinfo; the same calls on both platforms.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
// ws2tcpip.h needs the types of winsock2.h.
#include <ws2tcpip.h>
#else
#include <netdb.h>
#endif

#include "pkg/platform/unique_any.h"

namespace quillet::platform {

struct AddressListTraits {
    using Type = addrinfo*;
    static Type None() { return nullptr; }
    static bool Valid(Type list) { return list != nullptr; }
    static void Close(Type list) { ::freeaddrinfo(list); }
};
using AddressList = UniqueAny<AddressListTraits>;

}  // namespace quillet::platform
