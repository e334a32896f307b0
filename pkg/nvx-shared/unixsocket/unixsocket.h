// Where the local services' stream sockets live.
#pragma once

#include <string>

namespace quillet::unixsocket {

// The socket path of a kind ("kq": /opt/kq/socks/, "shell": /opt/shell/socks/)
// joined with fileName; the empty text for any other kind. A missing
// directory is created (with its parents, without access for others).
std::string SocketName(const std::string& kind, const std::string& fileName);

// Tests only: a directory that the socket paths are placed under, so that
// tests never create directories in the host's /opt.
void SetSocketRootForTests(const std::string& root);

}  // namespace quillet::unixsocket
