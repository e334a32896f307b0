// NIC teams: the team interfaces and their members as the load-balancing
// and fail-over adapter class lists them, and the team links they give.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pkg/agent-types/types/network.h"
#include "pkg/agent-types/types/windata/wmi_query.h"

namespace quillet::windows {

struct NicTeams {
    // A team interface's name or description to the team interface's name.
    std::map<std::string, std::string> teamNames;
    // Team name to its member names, in row order.
    std::map<std::string, std::vector<std::string>> members;
    // How many rows named both a team and an adapter.
    int namedRows = 0;

    bool Empty() const { return teamNames.empty() && members.empty(); }
};

NicTeams ReadNicTeams(const windata::WMIRows& rows);

// Hardware addresses whose port is a team interface lose their address and
// carry the team interface's name; every team gives one link with its
// members (hardware addresses by connection name, empty when unknown).
void ApplyNicTeams(const NicTeams& teams,
                   const std::map<std::string, std::string>& addressByConnection,
                   std::vector<types::Mac>& macs, std::vector<types::PortLink>& links);

}  // namespace quillet::windows
