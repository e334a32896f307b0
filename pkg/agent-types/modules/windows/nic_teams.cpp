/*
 * Turns team rows into name maps, then applies them to the collected hardware addresses.
 * ApplyNicTeams needs the result of ReadNicTeams. It rewrites each hardware address whose port
 * name is a team interface's name or description. It also appends one PortLink per team, resolving
 * members through the connection-to-MAC map.
 */
#include "pkg/agent-types/modules/windows/nic_teams.h"

#include "pkg/agent-types/modules/windows/row_text.h"

namespace quillet::windows {

NicTeams ReadNicTeams(const windata::WMIRows& rows) {
    NicTeams t;
    for (const windata::WMIRow& row : rows) {
        const std::string& team = Col(row, "Team");
        if (team.empty()) continue;
        // The team entry is created before the name check, so a team whose rows all lack a name
        // still yields a link with no members.
        std::vector<std::string>& members = t.members[team];
        const std::string& name = Col(row, "Name");
        if (name.empty()) continue;
        ++t.namedRows;
        if (name == team) {
            t.teamNames[name] = name;
            const std::string& description = Col(row, "InterfaceDescription");
            if (!description.empty()) t.teamNames[description] = name;
        } else {
            members.push_back(name);
        }
    }
    return t;
}

void ApplyNicTeams(const NicTeams& teams,
                   const std::map<std::string, std::string>& addressByConnection,
                   std::vector<types::Mac>& macs, std::vector<types::PortLink>& links) {
    for (types::Mac& mac : macs) {
        auto it = teams.teamNames.find(mac.PortName);
        if (it == teams.teamNames.end()) continue;
        if (!it->second.empty()) mac.PortName = it->second;
        mac.Address.clear();
    }
    // Links come out in team-name order, as the map sorts its keys.
    for (const auto& [team, members] : teams.members) {
        types::PortLink link;
        link.BondPort = team;
        for (const std::string& member : members) {
            types::Mac port;
            auto it = addressByConnection.find(member);
            if (it != addressByConnection.end()) port.Address = it->second;
            port.PortName = member;
            link.BondedPorts.push_back(std::move(port));
        }
        links.push_back(std::move(link));
    }
}

}  // namespace quillet::windows
