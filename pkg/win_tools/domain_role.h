// The names of the domain roles that Win32_ComputerSystem reports.
#pragma once

#include <map>
#include <string>

namespace quillet::win_tools {

// Role number (as WMI's DomainRole read as a real number) to its name.
const std::map<double, std::string>& DomainRoles();

// The role's name; "Unknown domain role (%f)" for a number not in the table.
std::string DomainRoleName(double role);

}  // namespace quillet::win_tools
