// Code tables of the hardware part readers, and the part they start from.
#pragma once

#include <string>

#include "pkg/agent-types/types/hardware.h"

namespace quillet::windows {

// A part of the device of one kind ("CPU") and model kind ("cpu").
types::Part DevicePart(const char* type, const char* model);

// Processor status and architecture; "Unknown" for a code without a name.
std::string CpuStatusName(const std::string& code);
std::string CpuArchitectureName(const std::string& code);
// Fibre Channel port type, state and speed; empty for a code without a name.
std::string HbaPortTypeName(const std::string& code);
std::string HbaPortStateName(const std::string& code);
std::string HbaPortSpeedName(const std::string& code);

}  // namespace quillet::windows
