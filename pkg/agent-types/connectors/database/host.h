// The agent's own host name and the name lookups of the resource records.
#pragma once

#include <string>
#include <vector>

namespace quillet::database {

// The host name from the operating system; empty when it cannot be read.
std::string AgentHostName();
// Forward lookup: the addresses of a name, as text, in the resolver's order.
std::vector<std::string> SystemLookupHost(const std::string& name);
// Reverse lookup: the name of an address; empty when there is none.
std::vector<std::string> SystemLookupAddr(const std::string& address);

}  // namespace quillet::database
