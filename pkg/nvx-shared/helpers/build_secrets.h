// Secrets fixed at build time (CMake cache variables, see
// cmake/BuildSecrets.cmake). Callers must never log or print them.
#pragma once

#include <string>

namespace quillet::helpers {

// The 32-byte key of the encrypted configuration file.
std::string ConfigurationKey();
// The 32-byte key of hidden log texts.
std::string LogTextKey();
// The token text sealed into every request to the server.
std::string AgentToken();
// The NVX_TEST value that leaves log texts in the clear.
std::string TestAccessValue();

}  // namespace quillet::helpers
