/*
 * Runs a host's discovery: GetPayload checks that the module was set up, then calls buildPayload
 * inside a fault guard, and buildPayload fills a fresh payload from the platform module's
 * collectors in a fixed order, each behind its settings switch. Scores is re-pointed to the new
 * payload's target so AddScore and the cloud lookup write there. Faults caught by the guards go
 * through Recover, which counts them in panics, and FillErrorCounts reports that count. The rest
 * forwards to the connector, with fixed defaults when there is none.
 */
#include "pkg/agent-types/modules/common/common_module.h"

#include <algorithm>

#include "pkg/agent-types/settings/leveldata.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::common {

void CommonModule::Recover(std::exception_ptr fault, const nvxlogger::Logger& logger) noexcept {
    // Counted before the logger is called, so a logger that throws still leaves the fault counted.
    panics++;
    try {
        if (logger) (void)logger->HandlePanic(fault);  // logged and counted; collection goes on
    } catch (...) {
        // The logger could not take the fault; it is still counted.
    }
}

void CommonModule::AddScore(bool keep, const types::DiscoveryScoreStatus& status,
                            const std::vector<types::DiscoveryQualityField>& keys) {
    // Without a target, scores are silently dropped.
    if (Scores) Scores->addScoreBase(keep, status, keys);
}

std::shared_ptr<types::Payload> CommonModule::GetPayload() {
    // All four must be set; a missing connector would otherwise fail at the first username read.
    if (!newed || !_impl || !Settings || !Connector) {
        if (Logger) Logger->Error("Common Module has not been newed");
        return nullptr;
    }
    // The builder's own guard: a fault here ends collection without a payload.
    nvxlogger::Logger guardLogger = Settings->Logger ? Settings->Logger : Logger;
    try {
        // Any throw inside the builder, including a bad LevelData cast, ends here: it is counted,
        // and the result is null.
        return buildPayload();
    } catch (...) {
        Recover(std::current_exception(), guardLogger);
    }
    return nullptr;
}

std::shared_ptr<types::Payload> CommonModule::buildPayload() {
    // A new payload on every call; Scores must point at its target before any collector adds a
    // score.
    payload = std::make_shared<types::Payload>();
    Scores = &payload->Target;
    types::Payload& p = *payload;

    p.Device = _impl->CollectDeviceData();
    // A blank device name gives null, though payload and Scores still point at the partly built
    // payload.
    if (utils::TrimSpace(p.Device.Name).empty()) return nullptr;

    std::string user = Connector->GetUsername();
    if (!user.empty()) _impl->GetEnv(user);
    // The environment is read for the connector's user when one is known, then once more with an
    // empty name.
    _impl->GetEnv("");

    const settings::GetElements& ge = Settings->GetElements;
    const settings::DiscoveryOptions& opts = Settings->DiscoveryOptions;
    const settings::VServerTask& task = Settings->VServerTask;

    // Stays empty when network collection is off, so the monitoring collector then gets no
    // interfaces.
    std::vector<std::string> interfaces;
    if (ge.NetworkInfo) {
        NetworkData net = _impl->CollectNetworkData();
        p.Macs = std::move(net.Macs);
        p.PortLinks = std::move(net.PortLinks);
        p.IPs = std::move(net.IPs);
        p.Subnets = std::move(net.Subnets);
        interfaces = std::move(net.Interfaces);
    }
    if (ge.MountPointsInfo) p.MountPoints = _impl->CollectMountPoints();
    // Writes the cloud identity into the device already collected and scores it on this payload's
    // target.
    if (ge.ProviderUniqueIdentifer) GetProviderUniqueIdentifer(p.Device);
    if (opts.CaptureHostFiles) _impl->GetHosts(p);
    if (opts.DiscoverLastLogin) _impl->GetLastLogin(p);
    if (ge.PartsInfo) {
        p.Parts = _impl->CollectParts();
        applyPartTotals(p.Parts);
    }
    if (ge.VirtualMachines) p.Containers = _impl->CollectContainersInformation(p.Device);
    if (ge.SoftwareInfo) p.Software = _impl->CollectSoftware();
    if (ge.ServicesInfo) {
        p.Services = _impl->CollectServices(ge.DiscoverSchedules);
        // A ports-only task skips the network shares but still collects services.
        if (!task.GetServicePortsOnly) p.NetworkShares = _impl->CollectNetworkShares();
    }
    if (ge.ServicesInfo && ge.ServicePortsInfo) {
        // Ports are only collected together with services, since they are tied to the service
        // list.
        p.ServicePorts = _impl->CollectServicePorts(p.Services, p.IPs, ge.DiscoverUDP);
        for (const types::ServicePortsData& sp : p.ServicePorts) {
            // Each port entry without a process id merges another partial score, so one such entry
            // is enough to mark the list partial.
            if (sp.ProcessId < 1) {
                AddScore(false, types::DiscoveryScorePartial, {types::ScoreKeyServiceportsList});
            }
        }
    }
    if (ge.ApplicationComponentsInfo) {
        auto dbs = _impl->GetDatabaseApplications();
        p.AppDatabase.insert(p.AppDatabase.end(), dbs.begin(), dbs.end());
        auto generic = _impl->GetGenericApplications();
        p.AppGeneric.insert(p.AppGeneric.end(), generic.begin(), generic.end());
        auto web = _impl->GetWebserver();
        p.AppWebServer.insert(p.AppWebServer.end(), web.begin(), web.end());
    }
    if (ge.ClusterInfo) p.ClusterNode = _impl->GetClusterInformation();
    if (task.EnableResourcesMonitoring) {
        p.MonitoringInfo =
            std::make_shared<types::MonitoringInfo>(_impl->CollectMonitoringInfo(interfaces));
    }
    if (task.Level == 2) _impl->GetRootSSHPermission(p);
    // Level 3 also needs LevelData, and the state inside it must say level 3 too.
    if (task.Level == 3 && LevelData.has_value()) {
        // Anything but level data here is a fault of the caller.
        const auto& data = std::any_cast<const settings::LevelData&>(LevelData);
        if (data.State.Level == 3) level3Discovery(p);
    }
    return payload;
}

// Totals from the part list: CPU parts are counted, cores and threads are the largest per part,
// and RAM and disk sizes are summed; type matching ignores case.
void CommonModule::applyPartTotals(const std::vector<types::Part>& parts) {
    int64_t cpus = 0, cores = 0, threads = 0, ram = 0;
    double hdds = 0, hddSize = 0;
    for (const types::Part& part : parts) {
        std::string type = utils::ToLower(part.Type);
        if (type == "cpu") {
            cpus++;
            cores = std::max(cores, part.CoresPerSocket);
            threads = std::max(threads, part.ThreadsPerCore);
        } else if (type == "hdd") {
            hdds += 1;
            hddSize += static_cast<double>(part.HDDSize);
        } else if (type == "ram") {
            ram += part.RAMSize;
        }
    }
    types::Device& d = payload->Device;
    // Only ever raises a device field: a zero total or a smaller one leaves it alone. Two CPU
    // parts give a count of 2, but a device already reporting 4 keeps 4.
    auto raise = [](auto& field, auto value) {
        if (value > 0 && value > field) field = value;
    };
    raise(d.CPUCount, cpus);
    raise(d.CPUCore, cores);
    raise(d.CoreThread, threads);
    raise(d.Memory, ram);
    raise(d.HddCount, hdds);
    raise(d.HddSize, hddSize);
}

void CommonModule::FillErrorCounts(types::DiscoveryTarget& target) {
    // Overwritten, not added to, with the number of faults caught so far.
    target.TotalParseWarnings = panics;
    if (Connector) Connector->FillCommandCounts(target);
}

// With no connector, these report false, zero or empty text.
bool CommonModule::GetNoSudo() {
    return Connector && Connector->GetNoSudo();
}
bool CommonModule::GetSudoerStatus() {
    return Connector && Connector->GetSudoerStatus();
}
int64_t CommonModule::GetSudoCmdCounter() {
    return Connector ? Connector->GetSudoCmdCounter() : 0;
}
bool CommonModule::GetSudoFailed() {
    return Connector && Connector->GetSudoFailed();
}
std::string CommonModule::GetSudoError() {
    return Connector ? Connector->GetSudoError() : std::string();
}

TextAndStatus CommonModule::WebRequest(const std::string& url, const std::string& method,
                                       const utils::SimpleHeader* header) {
    TextAndStatus out;
    // Without a connector, the result is empty text and "failed".
    if (!Connector) {
        out.Status = types::DiscoveryScoreFailed;
        return out;
    }
    // The callback copies any body it gets and answers "ok"; the status returned is whatever
    // GetUrlData reports.
    out.Status = Connector->GetUrlData(url, method, header, true, [&](const std::string& body) {
        out.Text = body;
        return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
    });
    return out;
}

}  // namespace quillet::common
