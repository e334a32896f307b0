// Account names.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace quillet::utils {

// The user and domain of an account text: "user@domain", "DOMAIN\user" or a
// bare user (whose domain is the device); a domain "." is the device.
std::pair<std::string, std::string> ParseUserName(std::string_view account,
                                                  std::string_view device);

}  // namespace quillet::utils
