/*
 * Recognises SID texts and turns account texts into display names. isSID gates both lookups, so
 * text that is not a SID passes through unchanged. A SID is then looked up in the well-known
 * table. Past that, ProcessWindowsUser records any other SID in the caller's set for later
 * resolution, while ProcessWindowsSidUser consults the caller's already resolved names. The
 * pattern and the table are function-local statics, built on first use and shared by every later
 * call.
 */
#include "pkg/win_tools/sid.h"

#include "pkg/agent-types/utils/regex.h"

namespace quillet::win_tools {

bool isSID(std::string_view text) {
    // Compiled once, on the first call, and reused by every later call.
    static const utils::Regex sid = utils::Regex::MustCompile(R"(^S-\d-\d+(-\d+)+$)");
    // \d must not reach beyond ASCII digits.
    for (char c : text) {
        // Any byte of 0x80 or above rejects the text before the regex runs, so a non-ASCII digit
        // such as an Arabic-Indic one can never count as \d, whatever the regex engine's Unicode
        // rules.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    // The anchors require the whole text to match. "S-1-5" fails for lacking a third number, and a
    // leading space or trailing line feed fails too.
    return sid.FullMatch(text);
}

const std::map<std::string, std::string>& WellKnownSids() {
    // Keys are compared as whole strings, so a SID spelled with a leading zero, like S-1-5-018, is
    // not found.
    static const std::map<std::string, std::string> table = {
        {"S-1-0-0", "Null SID"},
        {"S-1-1-0", "World"},
        {"S-1-2-0", "Local"},
        {"S-1-2-1", "Console Logon"},
        {"S-1-3-0", "Creator Owner ID"},
        {"S-1-3-1", "Creator Group ID"},
        {"S-1-3-2", "Owner Server"},
        {"S-1-3-3", "Group Server"},
        {"S-1-3-4", "Owner Rights"},
        {"S-1-5-80-0", "All Services"},
        {"S-1-5-1", "Dialup"},
        {"S-1-5-113", "Local account"},
        {"S-1-5-114", "Local account and member of Administrators group"},
        {"S-1-5-2", "Network"},
        {"S-1-5-3", "Batch"},
        {"S-1-5-4", "Interactive"},
        {"S-1-5-6", "Service"},
        {"S-1-5-7", "Anonymous Logon"},
        {"S-1-5-8", "Proxy"},
        {"S-1-5-9", "Enterprise Domain Controllers"},
        {"S-1-5-10", "Self"},
        {"S-1-5-11", "Authenticated Users"},
        {"S-1-5-12", "Restricted Code"},
        {"S-1-5-13", "Terminal Server User"},
        {"S-1-5-14", "Remote Interactive Logon"},
        {"S-1-5-15", "This Organization"},
        {"S-1-5-17", "IUSR"},
        {"S-1-5-18", "System (or LocalSystem)"},
        {"S-1-5-19", "NT Authority (LocalService)"},
        {"S-1-5-20", "Network Service"},
        {"S-1-5-32-544", "Administrators"},
        {"S-1-5-32-545", "Users"},
        {"S-1-5-32-546", "Guests"},
        {"S-1-5-32-547", "Power Users"},
        {"S-1-5-32-548", "Account Operators"},
        {"S-1-5-32-549", "Server Operators"},
        {"S-1-5-32-550", "Print Operators"},
        {"S-1-5-32-551", "Backup Operators"},
        {"S-1-5-32-552", "Replicators"},
        {"S-1-5-32-554", "Builtin\\Pre-Windows 2000 Compatible Access"},
        {"S-1-5-32-555", "Builtin\\Remote Desktop Users"},
        {"S-1-5-32-556", "Builtin\\Network Configuration Operators"},
        {"S-1-5-32-557", "Builtin\\Incoming Forest Trust Builders"},
        {"S-1-5-32-558", "Builtin\\Performance Monitor Users"},
        {"S-1-5-32-559", "Builtin\\Performance Log Users"},
        {"S-1-5-32-560", "Builtin\\Windows Authorization Access Group"},
        {"S-1-5-32-561", "Builtin\\Terminal Server License Servers"},
        {"S-1-5-32-562", "Builtin\\Distributed COM Users"},
        {"S-1-5-32-568", "Builtin\\IIS_IUSRS"},
        {"S-1-5-32-569", "Builtin\\Cryptographic Operators"},
        {"S-1-5-32-573", "Builtin\\Event Log Readers"},
        {"S-1-5-32-574", "Builtin\\Certificate Service DCOM Access"},
        {"S-1-5-32-575", "Builtin\\RDS Remote Access Servers"},
        {"S-1-5-32-576", "Builtin\\RDS Endpoint Servers"},
        {"S-1-5-32-577", "Builtin\\RDS Management Servers"},
        {"S-1-5-32-578", "Builtin\\Hyper-V Administrators"},
        {"S-1-5-32-579", "Builtin\\Access Control Assistance Operators"},
        {"S-1-5-32-580", "Builtin\\Remote Management Users"},
        {"S-1-5-64-10", "NTLM Authentication"},
        {"S-1-5-64-14", "SChannel Authentication"},
        {"S-1-5-64-21", "Digest Authentication"},
        {"S-1-5-80", "NT Service"},
        {"S-1-5-83-0", "NT VIRTUAL MACHINE\\Virtual Machines"},
    };
    return table;
}

std::string ProcessWindowsUser(const std::string& account, SidSet& sids) {
    if (!isSID(account)) return account;
    const auto& known = WellKnownSids();
    auto it = known.find(account);
    if (it != known.end()) return it->second;
    // A SID that is neither well known nor plain text is recorded with the value true; recording
    // it again leaves the set as it was.
    sids[account] = true;
    return account;
}

std::string ProcessWindowsSidUser(const std::string& account, const SidNames& names) {
    if (!isSID(account)) return account;
    const auto& known = WellKnownSids();
    auto it = known.find(account);
    // The well-known table is checked before names, so an entry in names for a well-known SID is
    // never used.
    if (it != known.end()) return it->second;
    auto resolved = names.find(account);
    if (resolved != names.end()) return resolved->second;
    return account;
}

}  // namespace quillet::win_tools
