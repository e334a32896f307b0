#include "pkg/agent-types/connectors/database/driver.h"
#include "pkg/agent-types/connectors/database/resources.h"
#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/error_collector.h"
#include "pkg/agent-types/utils/secrets.h"

namespace quillet::common {

void CommonModule::level3Discovery(types::Payload& payload) {
    const auto* data = std::any_cast<settings::LevelData>(&LevelData);
    payload.ResolvedDBConfigs.clear();
    if (!data) return;
    level3DatabaseDiscovery(payload, *data);
    level3AppCompDiscovery(payload, *data);
}

void CommonModule::level3DatabaseDiscovery(types::Payload& payload,
                                           const settings::LevelData& data) {
    const settings::VServerTask& task = Settings->VServerTask;
    const auto& specs = data.State.Discoveries.DBs;
    if (!task.CollectDBInfo || specs.empty()) return;
    nvxlogger::Logger log = Settings->Logger;

    std::vector<std::string> passwords;
    for (const auto& c : task.DBCredentials) passwords.push_back(c.Password);
    types::DiscoveryScoreStatus status = types::DiscoveryScoreNop;
    database::Resources resources;
    database::Products products;
    types::DiscoveryTarget scratch;
    types::DiscoveryTarget& target = Scores ? *Scores : scratch;

    for (const settings::LevelDataDiscoveryDB& spec : specs) {
        std::vector<settings::DBConfigEntry> entries;
        for (const auto& group : spec.ConnStringData) {
            types::ErrorCollector errs;
            bool done = false;
            for (size_t i = 0; i < group.size() && !done; ++i) {
                settings::ConnectionStringData entry = group[i];
                entry.Last = i + 1 == group.size();
                if (task.MaxTimeout > 0) entry.Timeout = task.MaxTimeout;
                auto config = std::make_shared<database::DatabaseConfig>();
                config->Logger = log;
                config->IgnoreLoginNames = task.IgnoreLoginNames;
                config->CollectDBUsers = task.CollectDBUsers;
                database::DriverResult r = database::GetODBCDriver(
                    spec.DBType, Connector.get(), task.DBCredentials, config, nullptr, entry);
                if (r.Err) {
                    errs.Collect(r.Err);
                    continue;
                }
                // Only the records of this connection are paired with it.
                const size_t before = resources.size();
                resources =
                    r.DB->GetResources(target, payload.Device.Name, spec, std::move(resources));
                products = r.DB->GetProducts(target, products);
                for (size_t k = before; k < resources.size(); ++k) {
                    const types::ResourceOutside& res = resources[k];
                    if (!res.Resource) continue;
                    for (const types::AppCompRelation& rel : res.AppCompRelations) {
                        if (rel.Relation == "Database Instance" &&
                            rel.AppCompID == spec.AppCompID) {
                            settings::DBConfigEntry e;
                            e.ConnectionStr = r.DB->GetConnectionString();
                            e.DatabaseConnData = r.DB->GetConnectionStringData();
                            e.UserID = r.UserID;
                            e.InstanceIdentifier = res.Resource->Identifier;
                            entries.push_back(std::move(e));
                            break;
                        }
                    }
                }
                (void)r.DB->Disconnect();  // the inventory is read; a failed close changes nothing
                status = (status == types::DiscoveryScoreNop || status == types::DiscoveryScoreOK)
                             ? types::DiscoveryScoreOK
                             : types::DiscoveryScorePartial;
                if (!entries.empty()) {
                    settings::ResolvedDBConfig cfg;
                    cfg.AppCompId = spec.AppCompID;
                    cfg.SyncID = task.JobID;
                    cfg.DeviceName = payload.Device.Name;
                    cfg.Type = spec.DBType;
                    cfg.IgnoreLoginNames = task.IgnoreLoginNames;
                    cfg.CollectDBUsers = task.CollectDBUsers;
                    cfg.ConfigEntries = entries;
                    payload.ResolvedDBConfigs[spec.AppCompID] = std::move(cfg);
                }
                done = true;
            }
            if (!done && errs.Err) {
                status =
                    (status == types::DiscoveryScoreNop || status == types::DiscoveryScoreFailed)
                        ? types::DiscoveryScoreFailed
                        : types::DiscoveryScorePartial;
                if (log) {
                    log->Errorf("ODBCDriver errors: %s",
                                utils::ClearNixPassword(errs.Err.Text(), passwords));
                }
            }
        }
    }
    AddScore(false, status, {types::ScoreKeyDatabaseDiscovery});
    auto converted = database::ConvertResourcesToPayload(resources);
    payload.Resources.insert(payload.Resources.begin(), converted.begin(), converted.end());
    payload.AppDatabase.insert(payload.AppDatabase.begin(), products.begin(), products.end());
}

void CommonModule::level3AppCompDiscovery(types::Payload& payload,
                                          const settings::LevelData& data) {
    const auto& specs = data.State.Discoveries.AppCompCfgs;
    if (specs.empty()) return;
    AddScore(false, types::DiscoveryScoreOK, {types::ScoreKeyDeviceAppcompCfgList});
    std::vector<types::AppCompCfgData> list;
    for (const settings::LevelDataDiscoveryAppCompCfg& spec : specs) {
        types::AppCompCfgData rec;
        rec.AppCompId = spec.AppCompId;
        if (_impl) _impl->GetAppCompCfgs(spec.File, spec.Directory, spec.Recursion, rec);
        if (rec.TextConfigFiles.empty() && Settings && Settings->Logger) {
            Settings->Logger->Debugf(
                "no config files found for appcomp id: %d. (dir: %s - filter: %s)", rec.AppCompId,
                spec.Directory, spec.File);
        }
        list.push_back(std::move(rec));
    }
    payload.AppCompCfgs.insert(payload.AppCompCfgs.end(), list.begin(), list.end());
}

}  // namespace quillet::common
