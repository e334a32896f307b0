// The addresses of the hosts that serve network drives, resolved with one
// PowerShell command.
#include <map>

#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/network.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::windows {

namespace {

// The script prints this after each host's addresses. The same text is written literally into the
// script of MountPointHostScript, so the two must change together.
constexpr char kBreak[] = "###break###";

// Only ASCII letters, digits, '-' and '.' pass, and an empty name fails. Only names that pass are
// put into the script.
bool ValidHostName(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host) {
        bool ok = unicode::AsciiAlnum(c) || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// A PowerShell single-quoted literal.
std::string Quoted(const std::string& text) {
    // Doubles each single quote, so o'b becomes 'o''b'.
    return "'" + utils::ReplaceAll(text, "'", "''") + "'";
}

}  // namespace

// The parser in populateMountPointIps expects, for each host, the host line, then its address
// lines, then the marker.
std::string MountPointHostScript(const std::vector<std::string>& hosts, bool useWinRM) {
    std::vector<std::string> quoted;
    for (const std::string& h : hosts) quoted.push_back(Quoted(h));
    std::string script = gofmt::Sprintf(
        "(%s) | foreach -Process {Try "
        "{$_,([System.Net.Dns]::GetHostAddresses($_).IPAddressToString),'###break###'} Catch {}}",
        utils::Join(quoted, ","));
    // Without WinRM the whole script is wrapped in double quotes; with WinRM it is left bare.
    return useWinRM ? script : "\"" + script + "\"";
}

void windowsModule::populateMountPointIps(std::vector<types::MountPoint>& mountPoints) {
    // Mount points grouped by share host. The map keeps each host once and in sorted order, and
    // that is the order the hosts take in the script.
    std::map<std::string, std::vector<types::MountPoint*>> filed;
    for (types::MountPoint& mp : mountPoints) {
        if (mp.FileSystem.empty()) continue;
        // \\files01\public splits into two empty pieces, files01 and public, so the host is the
        // third piece. A path with no share part has at most three pieces and is skipped, as is an
        // IPv4 host.
        std::vector<std::string> parts = utils::Split(mp.FileSystem, "\\");
        if (parts.size() <= 3 || utils::TargetIsIPv4(parts[2])) continue;
        if (!ValidHostName(parts[2])) {
            if (Logger) {
                Logger->Infof("share host %q of %s is not a host name; no addresses looked up",
                              parts[2], mp.MountPoint);
            }
            continue;
        }
        filed[parts[2]].push_back(&mp);
    }
    if (filed.empty()) return;
    std::vector<std::string> hosts;
    for (const auto& [host, list] : filed) hosts.push_back(host);
    std::string script = MountPointHostScript(hosts, Settings->VServerTask.UseWinRM);
    types::DiscoveryScoreStatus st = Connector->GetPowerShellData(
        script, false, [&](const std::string& out) -> types::DiscoveryScoreStatus {
            std::string current;
            // Empty lines are dropped. A marker clears the current host, the next line becomes the
            // host, and the lines after it are its addresses. Lines belonging to a host that was
            // never filed are ignored.
            for (const std::string& line : utils::SplitLinesAndRemoveEmpty(out)) {
                if (line == kBreak) {
                    current.clear();
                } else if (current.empty()) {
                    current = line;
                } else if (auto it = filed.find(current); it != filed.end()) {
                    for (types::MountPoint* mp : it->second) mp->FileSystemIPs.push_back(line);
                }
            }
            // The score is partial when any filed mount point got no address, for example when its
            // host did not resolve.
            for (const auto& [host, list] : filed) {
                for (const types::MountPoint* mp : list) {
                    if (mp->FileSystemIPs.empty()) return types::DiscoveryScorePartial;
                }
            }
            return types::DiscoveryScoreOK;
        });
    AddScore(false, st, {types::ScoreKeyMountpointsList});
}

}  // namespace quillet::windows
