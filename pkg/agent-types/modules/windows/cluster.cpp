// The failover cluster of the host, the names that resource monitoring uses,
// and the hosts file.
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

namespace {

using types::DiscoveryScoreStatus;
using windata::WMIRow;
using windata::WMIRows;

// OK when at least one name was kept, otherwise partial, which includes an empty result.
DiscoveryScoreStatus OkOrPartial(bool any) {
    return any ? types::DiscoveryScoreOK : types::DiscoveryScorePartial;
}

// "_Total" rows left out; fn gives the name kept for a row.
template <class F>
DiscoveryScoreStatus CounterNames(connectors::Connector& c, const std::string& key,
                                  std::vector<std::string>& out, F&& fn) {
    // For rows "_Total" and "0 C:" with the disk fn, out gains "C:" and the status is OK; rows
    // holding only _Total give partial.
    return c.CachedWMIData(key, false, [&](const WMIRows& rows) {
        bool any = false;
        for (const WMIRow& row : rows) {
            const std::string& name = Col(row, "Name");
            if (name == "_Total") continue;
            out.push_back(fn(name));
            any = true;
        }
        return OkOrPartial(any);
    });
}

// The cluster's domain: Fqdn without the leading name and its point.
std::string ClusterDomain(const std::string& name, const std::string& fqdn) {
    // For name c1 and Fqdn c1.lab.local the domain is lab.local; an Fqdn that does not start with
    // the name and a point is returned whole.
    const std::string prefix = name + ".";
    if (utils::HasPrefix(fqdn, prefix)) return fqdn.substr(prefix.size());
    return fqdn;
}

}  // namespace

// Null when the cluster class has no rows (scored partial) or the read fails; only the first row
// is used.
std::shared_ptr<types::Payload> windowsModule::GetClusterInformation() {
    return Guarded(std::shared_ptr<types::Payload>(), [this] {
        std::shared_ptr<types::Payload> cluster;
        DiscoveryScoreStatus st =
            Connector->CachedWMIData("MSCluster_Cluster", false, [&](const WMIRows& rows) {
                if (rows.empty()) return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                const WMIRow& row = rows.front();
                cluster = std::make_shared<types::Payload>();
                types::Device& d = cluster->Device;
                d.Type = "cluster";
                d.Name = Col(row, "Name");
                d.Domain = ClusterDomain(d.Name, Col(row, "Fqdn"));

                std::vector<std::string> nodes;
                DiscoveryScoreStatus nodeStatus =
                    Connector->CachedWMIData("MSCluster_Node", false, [&](const WMIRows& list) {
                        for (const WMIRow& node : list) nodes.push_back(Col(node, "Name"));
                        return OkOrPartial(!list.empty());
                    });
                // The node names are joined with commas, as in n1,n2; no nodes give an empty
                // string and partial for the node status.
                d.DevicesInCluster = utils::Join(nodes, ",");
                // The node status is scored twice: on the module, and on the cluster's own target
                // next to name and domain, which are scored OK once a row exists.
                AddScore(false, nodeStatus, {types::ScoreKeyDeviceCluster});
                cluster->Target.addScoreBase(false, types::DiscoveryScoreOK,
                                             {types::ScoreKeyDeviceName});
                cluster->Target.addScoreBase(false, types::DiscoveryScoreOK,
                                             {types::ScoreKeyDeviceDomain});
                cluster->Target.addScoreBase(false, nodeStatus, {types::ScoreKeyDeviceCluster});
                return DiscoveryScoreStatus(types::DiscoveryScoreOK);
            });
        // The module gets the cluster key again, this time with the outcome of the whole read.
        AddScore(false, st, {types::ScoreKeyDeviceCluster});
        return cluster;
    });
}

types::MonitoringInfo windowsModule::CollectMonitoringInfo(const std::vector<std::string>&) {
    types::MonitoringInfo info;
    info.OSType = "windows";
    std::vector<std::string> disks, nics;
    bool done = GuardedStep([&] {
        DiscoveryScoreStatus st =
            CounterNames(*Connector, "Win32_PerfRawData_PerfDisk_PhysicalDisk", disks,
                         [](const std::string& name) {
                             // The first space-separated word is dropped, so "0 C:" is kept as
                             // "C:".
                             std::vector<std::string> pieces = utils::Split(name, " ");
                             if (!pieces.empty()) pieces.erase(pieces.begin());
                             return utils::Join(pieces, " ");
                         });
        AddScore(false, st, {types::ScoreKeyMonitoringHdds});
        st = CounterNames(*Connector, "Win32_PerfRawData_Tcpip_NetworkInterface", nics,
                          [](const std::string& name) { return name; });
        AddScore(false, st, {types::ScoreKeyMonitoringNics});
    });
    // If the guarded step did not complete, everything gathered, OSType included, is discarded and
    // an empty result is returned.
    if (!done) return types::MonitoringInfo{};
    // Empty lists leave the fields at their default.
    if (!disks.empty()) info.Disks = std::move(disks);
    if (!nics.empty()) info.NICs = std::move(nics);
    return info;
}

void windowsModule::GetHosts(types::Payload& payload) {
    GuardedStep([&] {
        DiscoveryScoreStatus st =
            Connector->CachedExecData("HostsFile", false, [&](const std::string& out) {
                // An empty hosts output adds no application and scores partial.
                if (out.empty()) return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                types::GenericApplicationData app;
                app.Name = "Windows Hosts File";
                // The score follows the storing of the file under the configured size limit.
                DiscoveryScoreStatus stored =
                    app.addConfigFile("hosts", out, Settings->DiscoveryOptions.ConfigFileSizeLimit,
                                      app.TextConfigFiles);
                payload.AppGeneric.push_back(std::move(app));
                return stored;
            });
        AddScore(false, st, {types::ScoreKeyDeviceHostsList});
    });
}

}  // namespace quillet::windows
