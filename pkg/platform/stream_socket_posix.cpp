/*
 * POSIX stream sockets with deadlines. Every socket is opened non-blocking and close-on-exec. Each
 * connect, send or receive that would block waits in poll through WaitFor, for the time MillisLeft
 * gives until the deadline. A StreamSocket owns each descriptor as soon as it is made, so every
 * early error return closes it. StartSockets has nothing to set up here.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pkg/platform/address_list.h"
#include "pkg/platform/stream_socket.h"

namespace quillet::platform {

result::Error StartSockets() {
    return {};
}

namespace {

// Milliseconds left until the deadline, at least 0.
int MillisLeft(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // Capped at 1000000 ms (about 16.7 minutes) so the count fits poll's int timeout.
    return left.count() > 1000000 ? 1000000 : static_cast<int>(left.count());
}

// Waits until fd is ready for events; an error when the deadline passes first.
result::Error WaitFor(int fd, short events, Deadline deadline, const char* what) {
    for (;;) {
        pollfd p{fd, events, 0};
        // Recomputed on each pass, so a retry after EINTR waits only for the time that is left. A
        // passed deadline gives 0, which makes poll return at once.
        int ms = MillisLeft(deadline);
        int n = ::poll(&p, 1, ms);
        if (n > 0) return {};
        // Nothing became ready before the timeout ran out.
        if (n == 0) return result::Error(std::string(what) + ": time-out");
        if (errno != EINTR) return result::Error(std::string(what) + ": " + std::strerror(errno));
    }
}

}  // namespace

bool StreamSocket::SocketTraits::Valid(intptr_t socket) {
    return socket >= 0;
}

void StreamSocket::SocketTraits::Close(intptr_t socket) {
    ::close(static_cast<int>(socket));
}

result::Result<StreamSocket> StreamSocket::Connect(const std::string& path, Deadline deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero, so a path of sizeof(sun_path) bytes or more is
    // refused. Because addr was zeroed, the copy is already terminated.
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) {
        return result::Error("socket path is empty or too long: " + path);
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return result::Error(std::string("socket: ") + std::strerror(errno));
    // Owned from here on, so any return below closes fd.
    StreamSocket s(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        // A non-blocking connect that cannot finish at once reports EINPROGRESS, or EAGAIN for a
        // local socket. Any other code fails now.
        if (errno != EINPROGRESS && errno != EAGAIN) {
            return result::Error("connect " + path + ": " + std::strerror(errno));
        }
        if (result::Error e = WaitFor(fd, POLLOUT, deadline, "connect")) return e;
        // Writability only says that the attempt ended; SO_ERROR tells whether it succeeded.
        int err = 0;
        socklen_t len = sizeof(err);
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) return result::Error("connect " + path + ": " + std::strerror(err));
    }
    return s;
}

result::Result<StreamSocket> StreamSocket::ConnectTcp(const std::string& host, uint16_t port,
                                                      Deadline deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service string is a decimal port, so no service-name lookup takes place.
    hints.ai_flags = AI_NUMERICSERV;
    AddressList found;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, found.Put()); rc != 0) {
        return result::Error("lookup " + host + ": " + ::gai_strerror(rc));
    }
    // Holds the text of the latest failed address, reported when no address connects.
    std::string last = "no address";
    for (addrinfo* a = found.Get(); a; a = a->ai_next) {
        int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            last = std::strerror(errno);
            continue;
        }
        // The socket of a failed attempt closes when s leaves scope at continue.
        StreamSocket s(fd);
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                last = std::strerror(errno);
                continue;
            }
            // A wait failure, a time-out included, ends the whole call instead of moving on to the
            // next address.
            if (result::Error e = WaitFor(fd, POLLOUT, deadline, "connect")) return e;
            int err = 0;
            socklen_t len = sizeof(err);
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                last = std::strerror(err);
                continue;
            }
        }
        return s;
    }
    return result::Error("connect " + host + ":" + service + ": " + last);
}

result::Error StreamSocket::SendAll(std::string_view data, Deadline deadline) {
    while (!data.empty()) {
        // With MSG_NOSIGNAL, a peer that has closed gives EPIPE instead of a SIGPIPE that would
        // end the process.
        ssize_t n = ::send(static_cast<int>(Handle()), data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // A partial send is normal, and the rest goes out on the next pass.
            data.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The send buffer is full, so wait for room within the deadline and try again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (result::Error e = WaitFor(static_cast<int>(Handle()), POLLOUT, deadline, "send")) {
                return e;
            }
            continue;
        }
        return result::Error(std::string("send: ") + std::strerror(errno));
    }
    return {};
}

result::Result<size_t> StreamSocket::Receive(char* buffer, size_t size, Deadline deadline) {
    for (;;) {
        ssize_t n = ::recv(static_cast<int>(Handle()), buffer, size, 0);
        // A value of 0 is passed up as the peer's close.
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR) continue;
        // No data yet, so wait until the socket is readable and retry the recv.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (result::Error e =
                    WaitFor(static_cast<int>(Handle()), POLLIN, deadline, "receive")) {
                return e;
            }
            continue;
        }
        return result::Error(std::string("receive: ") + std::strerror(errno));
    }
}

}  // namespace quillet::platform
