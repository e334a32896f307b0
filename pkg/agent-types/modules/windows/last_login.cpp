// The last use of each user profile of the host.
#include <map>

#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/modules/windows/wmi_row.h"
#include "pkg/agent-types/utils/datetime.h"
#include "pkg/agent-types/utils/user.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;

namespace {

// What the account list says of one SID. The caption is used only when the name or the domain is
// missing.
struct Account {
    std::string name, domain, caption;
};

}  // namespace

// Builds one LastLogin per user profile with a readable last-use time and scores the list under
// the last-login key. Each profile is named from the account list first, then from a SID lookup,
// and otherwise by the SID itself. The account read runs inside the profile read, so its map is
// ready before any profile is matched.
void windowsModule::GetLastLogin(types::Payload& payload) {
    GuardedStep([&] {
        std::vector<types::LastLogin> logins;
        DiscoveryScoreStatus st = Connector->CachedWMIData(
            "Win32_UserProfile", false, [&](const windata::WMIRows& profiles) {
                std::map<std::string, Account> accounts;
                // status starts as the score of the account read, so a failed account read lowers
                // the profile score. Profiles then fall back to a lookup or to the bare SID.
                DiscoveryScoreStatus status = Connector->CachedWMIData(
                    "Win32_UserAccount", false, [&](const windata::WMIRows& rows) {
                        for (const windata::WMIRow& r : rows) {
                            // A SID listed twice keeps its last row.
                            accounts[Col(r, "SID")] = {Col(r, "Name"), Col(r, "Domain"),
                                                       Col(r, "Caption")};
                        }
                        return DiscoveryScoreStatus(types::DiscoveryScoreOK);
                    });
                const bool translate =
                    Connector->DoesSupport(connectors::SupportSidLookup | connectors::SupportLocal);
                for (const windata::WMIRow& row : profiles) {
                    auto used = utils::WindowsDateTime(Col(row, "LastUseTime"));
                    // A profile whose time cannot be read is dropped and makes the score partial.
                    if (!used) {
                        status = types::DiscoveryScorePartial;
                        continue;
                    }
                    const std::string& sid = Col(row, "SID");
                    // The lookup answers are read only when the account list has no row for the
                    // SID.
                    if (translate && win_tools::isSID(sid)) SidToUsers = lookupSids({{sid, true}});
                    types::LastLogin login;
                    std::string nameText;
                    auto acc = accounts.find(sid);
                    if (acc != accounts.end()) {
                        login.Username = acc->second.name;
                        login.Domain = acc->second.domain;
                        if (login.Username.empty() || login.Domain.empty())
                            nameText = acc->second.caption;
                    } else if (auto known = SidToUsers.find(sid); known != SidToUsers.end()) {
                        nameText = known->second;
                    } else {
                        // An unresolved SID is kept as the user name and makes the score partial.
                        login.Username = sid;
                        status = types::DiscoveryScorePartial;
                    }
                    if (!nameText.empty()) {
                        // The parsed name fills only fields that are still empty. For example, an
                        // account with a name but no domain keeps its name and takes the domain
                        // parsed from its caption.
                        auto [user, domain] = utils::ParseUserName(nameText, payload.Device.Name);
                        if (login.Username.empty()) login.Username = user;
                        if (login.Domain.empty()) login.Domain = domain;
                    }
                    // This is reached with an empty name when, for example, an account row has an
                    // empty name and an empty caption.
                    if (login.Username.empty()) continue;
                    login.SID = sid;
                    login.LastUseTime = types::Time::FromUnix(used->unixSeconds, used->nanosecond,
                                                              used->offsetSeconds);
                    logins.push_back(std::move(login));
                }
                return status;
            });
        AddScore(false, st, {types::ScoreKeyDeviceLastLoginList});
        // The list is replaced after the read, whatever its score.
        payload.LastLogins = std::move(logins);
    });
}

}  // namespace quillet::windows
