/*
 * Turns Windows SIDs into account names by running PowerShell scripts through the connector.
 * lookupSids keeps only strings that isSID accepts. When last-login discovery is on and the
 * connector supports SID lookup, it runs one script per SID; otherwise it sends batches of
 * kSidBatch through SidLookupScript, whose "sid|name" output lines ReadSidLookup parses. Each
 * script run adds a ScoreKeyUserLoopup score, and SIDs that fail to translate are absent from the
 * returned map.
 */
#include "pkg/agent-types/modules/windows/sid_lookup.h"

#include <algorithm>

#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;

// Returns an empty string when no entry in batch passes isSID. The script prints one "sid|account"
// line per SID, and its Catch block silences any SID that cannot be translated.
std::string SidLookupScript(const std::vector<std::string>& batch) {
    std::string quoted;
    for (const std::string& sid : batch) {
        // Only digits, dashes and "S" reach the script.
        if (!win_tools::isSID(sid)) continue;
        if (!quoted.empty()) quoted += ',';
        quoted += "'" + sid + "'";
    }
    if (quoted.empty()) return {};
    return "(" + quoted +
           ") | foreach -Process {Try {$_ + '|' + (New-Object "
           "System.Security.Principal.SecurityIdentifier($_)).Translate( "
           "[System.Security.Principal.NTAccount]).value} Catch {}}";
}

// Pairs names by SID text, not by line position: a line without '|', with an empty name, or whose
// SID is not in batch is ignored. Both halves are trimmed, and a later line for the same SID
// overwrites the earlier one.
void ReadSidLookup(const std::string& output, const std::vector<std::string>& batch,
                   win_tools::SidNames& names) {
    for (const std::string& line : utils::SplitLinesAndRemoveEmpty(output)) {
        size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        std::string sid = utils::TrimSpace(std::string_view(line).substr(0, bar));
        std::string name = utils::TrimSpace(std::string_view(line).substr(bar + 1));
        if (name.empty() || std::find(batch.begin(), batch.end(), sid) == batch.end()) continue;
        names[sid] = name;
    }
}

win_tools::SidNames windowsModule::lookupSids(const win_tools::SidSet& sids) {
    win_tools::SidNames names;
    std::vector<std::string> list;
    for (const auto& [sid, unused] : sids) {
        if (win_tools::isSID(sid)) list.push_back(sid);
    }
    // One script per SID; every callback returns partial, even when a name came back.
    if (Settings->DiscoveryOptions.DiscoverLastLogin &&
        Connector->DoesSupport(connectors::SupportSidLookup)) {
        for (const std::string& sid : list) {
            std::string script =
                "$objSID = New-Object System.Security.Principal.SecurityIdentifier(\"" + sid +
                "\"); ($objSID.Translate([System.Security.Principal.NTAccount])).Value";
            DiscoveryScoreStatus st =
                Connector->GetPowerShellData(script, false, [&](const std::string& out) {
                    std::string name = utils::TrimChars(out, "\r\n");
                    // An untranslated SID keeps its text.
                    if (!name.empty()) names[sid] = name;
                    return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                });
            AddScore(false, st, {types::ScoreKeyUserLoopup});
        }
        return names;
    }
    // The last batch is clipped by std::min; with the batch size of 40 that the tests expect, 91
    // SIDs give batches of 40, 40 and 11.
    for (size_t at = 0; at < list.size(); at += kSidBatch) {
        std::vector<std::string> batch(list.begin() + at,
                                       list.begin() + std::min(list.size(), at + kSidBatch));
        DiscoveryScoreStatus st = Connector->GetPowerShellData(
            SidLookupScript(batch), false, [&](const std::string& out) {
                ReadSidLookup(out, batch, names);
                // Any completed run counts as OK, even if it returned no names.
                return DiscoveryScoreStatus(types::DiscoveryScoreOK);
            });
        AddScore(false, st, {types::ScoreKeyUserLoopup});
    }
    return names;
}

}  // namespace quillet::windows
