// The operating-system type numbers that the server knows, and the HTTP
// header record of URL reads.
#pragma once

#include <map>
#include <string>

namespace quillet::utils {

// The operating-system family the Windows module reports.
inline constexpr int OSTypeWindows = 25;

// Number to name; 23 and 24 have no entry.
const std::map<int, std::string>& OSTypeNames();

// One HTTP request header.
struct SimpleHeader {
    std::string Key;
    std::string Value;
    bool operator==(const SimpleHeader&) const = default;
};

}  // namespace quillet::utils
