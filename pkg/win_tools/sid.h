// Security identifiers (SIDs) of accounts: the SID test, the well-known SIDs
// with the account names that stand for them, and the two ways a start
// account is turned into a name.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quillet::win_tools {

// SIDs still to be resolved (the value is always true).
using SidSet = std::map<std::string, bool>;
// SID to the account name it resolved to.
using SidNames = std::map<std::string, std::string>;

// True when the whole text is "S-", one digit, "-", digits and one or more
// groups of "-" and digits.
bool isSID(std::string_view text);

// The 63 well-known SIDs and their account names.
const std::map<std::string, std::string>& WellKnownSids();

// No SID: the text unchanged; a well-known SID: its name; any other SID is
// added to sids and comes back unchanged.
std::string ProcessWindowsUser(const std::string& account, SidSet& sids);

// No SID: unchanged; a well-known SID: its name; a SID in names: the name
// stored for it; any other SID unchanged.
std::string ProcessWindowsSidUser(const std::string& account, const SidNames& names);

}  // namespace quillet::win_tools
