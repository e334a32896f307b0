// The list values of the command line: port lists and address lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::cmd {

// "80, 443,8000-8002" -> 80 443 8000 8001 8002. Items are trimmed; a range
// "a-b" expands from a to b inclusive (nothing when a > b; parts after the
// second are ignored); items that do not parse, and items with a port outside
// 0-65535, are skipped. Each port is kept once, where it first appears, so
// that no list holds more than 65,536 entries.
std::vector<int> ParsePortList(const std::string& value);

// Splits at every "," and trims each item; an empty value gives one empty item.
std::vector<std::string> ParseAddressList(const std::string& value);

}  // namespace quillet::cmd
