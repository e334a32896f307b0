// Where the local services' stream sockets live.
#pragma once

#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::unixsocket {

// The socket path of a kind ("kq": /opt/kq/socks/, "shell": /opt/shell/socks/)
// joined with fileName; the empty text for any other kind. A missing
// directory is created (with its parents, for their owner alone).
std::string SocketName(const std::string& kind, const std::string& fileName);

// Refuses a socket, or the directory holding it, that belongs to another
// ordinary user: such a socket could stand in for the service and collect
// the credentials sent to it.
result::Error CheckSocketOwner(const std::string& socketPath);

// Tests only: a directory that the socket paths are placed under, so that
// tests never create directories in the host's /opt.
void SetSocketRootForTests(const std::string& root);

}  // namespace quillet::unixsocket
