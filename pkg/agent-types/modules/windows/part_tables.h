// Code tables of the hardware part readers.
#pragma once

#include <string>

namespace quillet::windows {

// Processor status and architecture; "Unknown" for a code without a name.
std::string CpuStatusName(const std::string& code);
std::string CpuArchitectureName(const std::string& code);
// Fibre Channel port type, state and speed; empty for a code without a name.
std::string HbaPortTypeName(const std::string& code);
std::string HbaPortStateName(const std::string& code);
std::string HbaPortSpeedName(const std::string& code);

}  // namespace quillet::windows
