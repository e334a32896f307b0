// What a masked text shows where a secret stood.
#pragma once

#include <string_view>

namespace quillet::nvxlogger {

// Written once for each run of masked bytes, in log lines, standard output
// and the connection strings a database connector shows.
inline constexpr std::string_view kSecretMarker = "<secret>";

}  // namespace quillet::nvxlogger
