// A stream connection: over a local socket (AF_UNIX on both platforms) or TCP.
// Every operation takes a deadline and gives up when it has passed, so that a
// peer that accepts and never answers cannot hold the caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"
#include "pkg/platform/unique_any.h"

namespace quillet::platform {

using Deadline = std::chrono::steady_clock::time_point;

// Brings up the system's sockets layer once for the whole process (Winsock on
// Windows; nothing to do elsewhere). Every socket call of the agent needs it.
result::Error StartSockets();

// Move-only; the connection is closed when the object ends.
class StreamSocket {
  public:
    StreamSocket() = default;

    // Connects to the socket file at path.
    static result::Result<StreamSocket> Connect(const std::string& path, Deadline deadline);
    // Connects over TCP to host (a name or an address) and port, trying each
    // address the name has in turn. The name lookup itself is the system's
    // and is not bounded by the deadline.
    static result::Result<StreamSocket> ConnectTcp(const std::string& host, uint16_t port,
                                                   Deadline deadline);

    // Sends all of data.
    result::Error SendAll(std::string_view data, Deadline deadline);
    // Receives up to size bytes into buffer; 0 means the peer closed the
    // connection.
    result::Result<size_t> Receive(char* buffer, size_t size, Deadline deadline);

    bool IsOpen() const { return socket_.Valid(); }

  private:
    // The socket (a SOCKET or a descriptor).
    struct SocketTraits {
        using Type = intptr_t;
        static Type None() { return -1; }
        static bool Valid(Type socket);
        static void Close(Type socket);
    };
    explicit StreamSocket(intptr_t socket) : socket_(socket) {}
    intptr_t Handle() const { return socket_.Get(); }
    UniqueAny<SocketTraits> socket_;
};

}  // namespace quillet::platform
