/*
 * Maps a domain role number to its name through a table built once; a number with no entry gets a
 * formatted unknown-role text instead.
 */
#include "pkg/win_tools/domain_role.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::win_tools {

const std::map<double, std::string>& DomainRoles() {
    static const std::map<double, std::string> roles = {
        {0, "Standalone Workstation"},   {1, "Member Workstation"},
        {2, "Standalone Server"},        {3, "Member Server"},
        {4, "Backup Domain Controller"}, {5, "Primary Domain Controller"},
    };
    return roles;
}

std::string DomainRoleName(double role) {
    const auto& roles = DomainRoles();
    // Lookup is by exact double equality: 3.0 finds Member Server, 3.5 falls through.
    auto it = roles.find(role);
    if (it != roles.end()) return it->second;
    return gofmt::Sprintf("Unknown domain role (%f)", role);
}

}  // namespace quillet::win_tools
