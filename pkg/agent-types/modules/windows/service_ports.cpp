// The host's TCP and UDP endpoints tied to the services and processes that
// own them.
#include <set>
#include <tuple>

#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/modules/windows/wmi_row.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;
using types::ServicePortsData;

namespace {

bool Listed(const std::vector<std::string>& list, const std::string& value) {
    return types::TextListed(list, value, false);
}

std::optional<int64_t> ReadPort(const std::string& text) {
    return ReadIntegerIn(text, 0, 65535);
}

}  // namespace

// Builds entries from the MSFT_NetTCPConnection rows, drops ignored ports and addresses, and adds
// an IPv4 twin for each "::" listener; status receives the result of the cached read. rowsWithPid
// is only ever incremented, so the caller must start it at zero. It counts rows whose owning
// process was readable, including rows later dropped by the local IP filters, but not rows dropped
// for an ignored local port.
std::vector<ServicePortsData> windowsModule::readTcpTable(DiscoveryScoreStatus& status,
                                                          int64_t& rowsWithPid) {
    const settings::Ignore& ig = Settings->Ignore;
    std::vector<ServicePortsData> tcp, twins;
    status =
        Connector->CachedWMIData("MSFT_NetTCPConnection", false, [&](const windata::WMIRows& rows) {
            for (const windata::WMIRow& row : rows) {
                ServicePortsData e;
                e.Protocol = "tcp";
                e.LocalIP = Col(row, "LocalAddress");
                e.IsTcp6 = e.LocalIP.find(':') != std::string::npos;
                const std::string any = e.IsTcp6 ? "::" : "0.0.0.0";
                // Only state 2 counts as listening. A listener's remote side is set to the
                // family's any address, and its real remote columns are never read.
                if (ReadIntegerIn(Col(row, "State"), 0, 100) == 2) {
                    e.Listening = true;
                    e.RemoteIP = any;
                }
                if (auto port = ReadPort(Col(row, "LocalPort"))) {
                    // A row on an ignored local port is dropped before its process id is counted.
                    if (types::PortListed(ig.IgnoreLocalPorts, *port)) continue;
                    e.LocalPort = *port;
                }
                const std::string& remote = Col(row, "RemoteAddress");
                // A connection to an ignored remote address keeps the default remote fields.
                if (!e.Listening && !Listed(ig.IgnoreRemoteIps, remote)) {
                    e.RemoteIP = remote;
                    if (auto port = ReadPort(Col(row, "RemotePort"))) {
                        // An ignored remote port keeps the entry, but its remote address becomes
                        // the any address and the remote port stays unset.
                        if (types::PortListed(ig.IgnoreRemotePorts, *port)) {
                            e.RemoteIP = any;
                        } else {
                            e.RemotePort = *port;
                        }
                    }
                }
                if (auto pid = ReadIntegerIn(Col(row, "OwningProcess"), 0, UINT32_MAX)) {
                    e.ProcessId = *pid;
                    rowsWithPid++;
                }
                if (e.Listening && e.LocalIP == "::" && !Listed(ig.IgnoreLocalIps, "0.0.0.0")) {
                    ServicePortsData twin = e;
                    twin.IsTcp6 = false;
                    twin.LocalIP = "0.0.0.0";
                    twin.RemoteIP = "0.0.0.0";
                    twins.push_back(std::move(twin));
                }
                if (Listed(ig.IgnoreLocalIps, e.LocalIP)) continue;
                if (e.LocalIP.find(':') != std::string::npos && ig.IgnoreIPv6) continue;
                tcp.push_back(std::move(e));
            }
            return DiscoveryScoreStatus(types::DiscoveryScorePartial);
        });
    using Key = std::tuple<std::string, std::string, int64_t, int64_t, int64_t>;
    std::set<Key> v4;
    for (const ServicePortsData& e : tcp) {
        if (e.Listening && !e.IsTcp6 && e.Protocol == "tcp")
            v4.insert(Key{e.LocalIP, e.RemoteIP, e.LocalPort, e.RemotePort, e.ProcessId});
    }
    for (ServicePortsData& t : twins) {
        Key k{t.LocalIP, t.RemoteIP, t.LocalPort, t.RemotePort, t.ProcessId};
        // insert also records the twin's key, so two equal twins add a single entry.
        if (v4.insert(k).second) tcp.push_back(std::move(t));
    }
    return tcp;
}

// Each non-empty line is trimmed and parsed with ':' as the port separator. Lines that Parse
// rejects are skipped, and entries is appended to, never cleared.
void windowsModule::processNetstatLines(const std::string& output,
                                        std::vector<ServicePortsData>& entries) {
    for (const std::string& line : utils::SplitLinesAndRemoveEmpty(output)) {
        ServicePortsData e;
        if (e.Parse(*Settings, utils::TrimSpace(line), false, ':')) entries.push_back(std::move(e));
    }
}

// Takes entries from the TCP table or from netstat, releases the cached sources, then passes the
// entries and the process list to ProcessServicePorts and scores the result. Guarded supplies an
// empty vector as its fallback value.
std::vector<ServicePortsData> windowsModule::CollectServicePorts(
    std::vector<types::ServiceData>& services, std::vector<types::IP>& ips, bool udp) {
    return Guarded(std::vector<ServicePortsData>{}, [&] {
        DiscoveryScoreStatus tcpStatus;
        int64_t withPid = 0;
        std::vector<ServicePortsData> tcp = readTcpTable(tcpStatus, withPid);
        std::vector<ServicePortsData> raw;
        DiscoveryScoreStatus status;
        auto readNetstat = [&](const char* key) {
            return Connector->CachedExecData(key, false, [&](const std::string& out) {
                processNetstatLines(out, raw);
                return DiscoveryScoreStatus(types::DiscoveryScorePartial);
            });
        };
        // Netstat is used when the table gave no entries, or when WinRM is in use and no row had a
        // readable owning process. If netstat then yields nothing, the table entries are kept.
        if (tcp.empty() || (Settings->VServerTask.UseWinRM && withPid == 0)) {
            status = readNetstat("NetStat");
            if (raw.empty() && !tcp.empty()) raw = std::move(tcp);
        } else {
            raw = std::move(tcp);
            status = tcpStatus;
            // UDP is read only on the table path. The NetStatUDP status is overwritten by
            // NetStatUDPv6, so only the latter can reach the score.
            if (udp) {
                readNetstat("NetStatUDP");
                status = readNetstat("NetStatUDPv6");
            }
        }
        // The connection table and the netstat outputs have no other reader.
        for (const char* key : {"MSFT_NetTCPConnection", "NetStat", "NetStatUDP", "NetStatUDPv6"})
            Connector->ReleaseCached(key);
        std::vector<types::Process> processes = getProcesses();
        std::vector<ServicePortsData> out = ProcessServicePorts(services, ips, &processes, raw);
        // Any non-empty result scores OK whatever its source status; an empty one takes the status
        // of the last read.
        AddScore(false, out.empty() ? status : DiscoveryScoreStatus(types::DiscoveryScoreOK),
                 {types::ScoreKeyServiceportsList});
        return out;
    });
}

}  // namespace quillet::windows
