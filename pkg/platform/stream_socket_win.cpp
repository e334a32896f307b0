/*
 * Windows stream sockets over Winsock, with the same deadlines as on POSIX. Sockets are switched
 * to non-blocking with ioctlsocket, and a connect, send or receive that would block waits in
 * select through WaitFor. Connect and ConnectTcp call StartSockets first, which runs WSAStartup
 * once per process and hands back the stored result on every later call. Error texts come from
 * SystemErrorText of the WSA code.
 */
#include <winsock2.h>
// afunix.h needs the types of winsock2.h.
#include <afunix.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>

#include "pkg/platform/address_list.h"
#include "pkg/platform/stream_socket.h"
#include "pkg/platform/system_error_win.h"

namespace quillet::platform {

result::Error StartSockets() {
    // call_once runs WSAStartup a single time even when threads race. rc keeps the result, so a
    // failed start is reported again on each call without a retry.
    static std::once_flag once;
    static int rc = 0;
    std::call_once(once, [] {
        WSADATA data;
        rc = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (rc != 0) return result::Error("WSAStartup: " + SystemErrorText(static_cast<DWORD>(rc)));
    return {};
}

namespace {

result::Error SocketError(const char* what) {
    return result::Error(std::string(what) + ": " +
                         SystemErrorText(static_cast<DWORD>(WSAGetLastError())));
}

// Milliseconds until the deadline: 0 once it has passed, and capped at 1000000 so the count fits
// an int.
int MillisLeft(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 1000000 ? 1000000 : static_cast<int>(left.count());
}

// Waits until the socket is readable or writable; an error when the deadline
// passes first.
result::Error WaitFor(SOCKET s, bool write, Deadline deadline, const char* what) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    fd_set errors;
    FD_ZERO(&errors);
    FD_SET(s, &errors);
    int ms = MillisLeft(deadline);
    // Split into seconds and microseconds; for example, 2500 ms gives {2, 500000}.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    // Winsock select ignores its first argument. The socket goes in the read or the write set
    // according to direction, and always in the except set, where a failed non-blocking connect
    // shows up.
    int n = ::select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &tv);
    if (n == 0) return result::Error(std::string(what) + ": time-out");
    if (n == SOCKET_ERROR) return SocketError(what);
    // An entry in the except set is reported with the socket's own SO_ERROR code.
    if (FD_ISSET(s, &errors)) {
        int err = 0;
        int len = sizeof(err);
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
        return result::Error(std::string(what) + ": " + SystemErrorText(static_cast<DWORD>(err)));
    }
    return {};
}

SOCKET Sock(intptr_t h) {
    return static_cast<SOCKET>(h);
}

}  // namespace

bool StreamSocket::SocketTraits::Valid(intptr_t socket) {
    return Sock(socket) != INVALID_SOCKET;
}

void StreamSocket::SocketTraits::Close(intptr_t socket) {
    ::closesocket(Sock(socket));
}

result::Result<StreamSocket> StreamSocket::Connect(const std::string& path, Deadline deadline) {
    if (result::Error e = StartSockets()) return e;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero. Because addr was zeroed, the copy is already
    // terminated.
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) {
        return result::Error("socket path is empty or too long: " + path);
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    SOCKET s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return SocketError("socket");
    // Owned from here on, so every return below closes s.
    StreamSocket owned(static_cast<intptr_t>(s));
    u_long nonBlocking = 1;
    // With FIONBIO set to 1, connect, send and recv return WSAEWOULDBLOCK instead of blocking.
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return SocketError("socket mode");
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        int err = WSAGetLastError();
        // A connect still in progress reports WSAEWOULDBLOCK; any other code fails at once.
        if (err != WSAEWOULDBLOCK && err != WSAEINPROGRESS) {
            return result::Error("connect " + path + ": " +
                                 SystemErrorText(static_cast<DWORD>(err)));
        }
        // No SO_ERROR check follows, because WaitFor turns a failed connect in the except set into
        // an error.
        if (result::Error e = WaitFor(s, true, deadline, "connect")) return e;
    }
    return owned;
}

result::Result<StreamSocket> StreamSocket::ConnectTcp(const std::string& host, uint16_t port,
                                                      Deadline deadline) {
    if (result::Error e = StartSockets()) return e;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    AddressList found;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, found.Put()); rc != 0) {
        // On Windows getaddrinfo returns a WSA error code, which SystemErrorText can render.
        return result::Error("lookup " + host + ": " + SystemErrorText(static_cast<DWORD>(rc)));
    }
    std::string last = "no address";
    for (addrinfo* a = found.Get(); a; a = a->ai_next) {
        SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            last = SystemErrorText(static_cast<DWORD>(WSAGetLastError()));
            continue;
        }
        // The socket of a failed attempt closes when owned leaves scope at continue.
        StreamSocket owned(static_cast<intptr_t>(s));
        u_long nonBlocking = 1;
        if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
            last = SystemErrorText(static_cast<DWORD>(WSAGetLastError()));
            continue;
        }
        if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            int err = WSAGetLastError();
            if (err != WSAEWOULDBLOCK && err != WSAEINPROGRESS) {
                last = SystemErrorText(static_cast<DWORD>(err));
                continue;
            }
            if (result::Error e = WaitFor(s, true, deadline, "connect")) {
                // A wait error once the deadline has passed ends the search. An earlier one, such
                // as a refused connection reported through the except set, keeps its text and
                // moves on to the next address.
                if (std::chrono::steady_clock::now() >= deadline) return e;
                last = e.Text();
                continue;
            }
        }
        return owned;
    }
    return result::Error("connect " + host + ":" + service + ": " + last);
}

result::Error StreamSocket::SendAll(std::string_view data, Deadline deadline) {
    while (!data.empty()) {
        // send takes an int length, so each call sends at most 65536 bytes. For example, 100000
        // bytes go out as 65536 and then the remaining 34464.
        int chunk = data.size() > 65536 ? 65536 : static_cast<int>(data.size());
        int n = ::send(Sock(Handle()), data.data(), chunk, 0);
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        // Only WSAEWOULDBLOCK waits for room within the deadline; any other failure ends the send.
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            if (result::Error e = WaitFor(Sock(Handle()), true, deadline, "send")) return e;
            continue;
        }
        return SocketError("send");
    }
    return {};
}

result::Result<size_t> StreamSocket::Receive(char* buffer, size_t size, Deadline deadline) {
    // recv takes an int length, so a larger buffer gets at most 65536 bytes per call.
    int want = size > 65536 ? 65536 : static_cast<int>(size);
    for (;;) {
        int n = ::recv(Sock(Handle()), buffer, want, 0);
        if (n >= 0) return static_cast<size_t>(n);
        // Any error other than WSAEWOULDBLOCK fails at once. WSAEWOULDBLOCK waits for readability
        // and then loops back to recv.
        if (WSAGetLastError() != WSAEWOULDBLOCK) return SocketError("receive");
        if (result::Error e = WaitFor(Sock(Handle()), false, deadline, "receive")) return e;
    }
}

}  // namespace quillet::platform
