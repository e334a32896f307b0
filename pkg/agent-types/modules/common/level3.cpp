/*
 * Runs the third-level step on a payload the module built. When the module's LevelData holds
 * settings::LevelData, each database spec is read through an ODBC driver, and each configuration
 * spec asks the platform collector for component configuration files. DatabaseDiscovery carries
 * one status, one record list and one product list across all specs of a run, and these fold into
 * a single database score and into the payload's resources and databases. level3Discovery clears
 * the resolved database configs before anything else, so a run without level data leaves none
 * behind.
 */
#include "pkg/agent-types/connectors/database/driver.h"
#include "pkg/agent-types/connectors/database/resources.h"
#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/error_collector.h"
#include "pkg/agent-types/utils/secrets.h"

namespace quillet::common {

namespace {

// The database part of a third-level task. Each group of connection entries
// of a target is tried entry by entry until one connects; a connected entry
// adds its instance's records and products, and the configuration entries
// whose records it reached; the failures of a group that none of its entries
// reached are logged with the logins' passwords masked.
class DatabaseDiscovery {
  public:
    DatabaseDiscovery(const settings::Settings& s, connectors::Connector* connector,
                      types::DiscoveryTarget& target, types::Payload& payload)
        : task_(s.VServerTask),
          log_(s.Logger),
          connector_(connector),
          target_(target),
          payload_(payload) {
        // Collected once, so every group failure log masks the passwords of all logins.
        for (const auto& c : task_.DBCredentials) passwords_.push_back(c.Password);
    }

    void Read(const settings::LevelDataDiscoveryDB& spec) {
        // Shared by all groups of a spec: each connected entry rewrites the spec's resolved config
        // with every entry paired so far, including those from earlier groups.
        std::vector<settings::DBConfigEntry> entries;
        for (const auto& group : spec.ConnStringData) ReadGroup(spec, group, entries);
    }

    types::DiscoveryScoreStatus Status() const { return status_; }
    const database::Resources& Records() const { return resources_; }
    const database::Products& ProductRecords() const { return products_; }

  private:
    void ReadGroup(const settings::LevelDataDiscoveryDB& spec,
                   const std::vector<settings::ConnectionStringData>& group,
                   std::vector<settings::DBConfigEntry>& entries) {
        types::ErrorCollector errs;
        bool done = false;
        for (size_t i = 0; i < group.size() && !done; ++i) {
            // A copy, so Last and Timeout change per try and the spec stays untouched. Last is
            // true only on the final entry: in a group of 3 that is i=2. MaxTimeout overrides the
            // entry's timeout only when positive.
            settings::ConnectionStringData entry = group[i];
            entry.Last = i + 1 == group.size();
            if (task_.MaxTimeout > 0) entry.Timeout = task_.MaxTimeout;
            done = ReadEntry(spec, entry, entries, errs);
        }
        // Logged only when no entry connected and some error was collected; an empty group changes
        // nothing.
        if (!done && errs.Err) GroupFailed(errs.Err);
    }

    // One entry: false (its failure collected) when no login reaches it.
    bool ReadEntry(const settings::LevelDataDiscoveryDB& spec,
                   const settings::ConnectionStringData& entry,
                   std::vector<settings::DBConfigEntry>& entries, types::ErrorCollector& errs) {
        database::DriverResult r = database::GetODBCDriver(
            spec.DBType, connector_, task_.DBCredentials, Config(), nullptr, entry);
        if (r.Err) {
            errs.Collect(r.Err);
            return false;
        }
        // Only the records of this connection are paired with it.
        const size_t before = resources_.size();
        resources_ = r.DB->GetResources(target_, payload_.Device.Name, spec, std::move(resources_));
        products_ = r.DB->GetProducts(target_, products_);
        PairEntries(spec, r, before, entries);
        (void)r.DB->Disconnect();  // the inventory is read; a failed close changes nothing
        // Nop or OK becomes OK, while an earlier failure or partial becomes partial; for example a
        // failed group followed by a connected one gives partial.
        status_ = (status_ == types::DiscoveryScoreNop || status_ == types::DiscoveryScoreOK)
                      ? types::DiscoveryScoreOK
                      : types::DiscoveryScorePartial;
        // The config is written only once some record has been paired.
        if (!entries.empty()) Resolve(spec, entries);
        return true;
    }

    std::shared_ptr<database::DatabaseConfig> Config() const {
        auto config = std::make_shared<database::DatabaseConfig>();
        config->Logger = log_;
        config->IgnoreLoginNames = task_.IgnoreLoginNames;
        config->CollectDBUsers = task_.CollectDBUsers;
        return config;
    }

    // A configuration entry for each instance record from `before` on that
    // belongs to the target's component.
    void PairEntries(const settings::LevelDataDiscoveryDB& spec, const database::DriverResult& r,
                     size_t before, std::vector<settings::DBConfigEntry>& entries) {
        // Records without a Resource are skipped, and break keeps it to at most one entry per
        // record, on the first matching "Database Instance" relation.
        for (size_t k = before; k < resources_.size(); ++k) {
            const types::ResourceOutside& res = resources_[k];
            if (!res.Resource) continue;
            for (const types::AppCompRelation& rel : res.AppCompRelations) {
                if (rel.Relation != "Database Instance" || rel.AppCompID != spec.AppCompID)
                    continue;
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

    // The component's resolved configuration: the entries so far.
    void Resolve(const settings::LevelDataDiscoveryDB& spec,
                 const std::vector<settings::DBConfigEntry>& entries) {
        settings::ResolvedDBConfig cfg;
        cfg.AppCompId = spec.AppCompID;
        cfg.SyncID = task_.JobID;
        cfg.DeviceName = payload_.Device.Name;
        cfg.Type = spec.DBType;
        cfg.IgnoreLoginNames = task_.IgnoreLoginNames;
        cfg.CollectDBUsers = task_.CollectDBUsers;
        cfg.ConfigEntries = entries;
        payload_.ResolvedDBConfigs[spec.AppCompID] = std::move(cfg);
    }

    void GroupFailed(const result::Error& err) {
        // Mirrors the merge in ReadEntry: Nop or failed stays failed, while any earlier success
        // turns into partial.
        status_ = (status_ == types::DiscoveryScoreNop || status_ == types::DiscoveryScoreFailed)
                      ? types::DiscoveryScoreFailed
                      : types::DiscoveryScorePartial;
        if (log_) {
            log_->Errorf("ODBCDriver errors: %s", utils::ClearNixPassword(err.Text(), passwords_));
        }
    }

    const settings::VServerTask& task_;
    const nvxlogger::Logger log_;
    connectors::Connector* const connector_;
    types::DiscoveryTarget& target_;
    types::Payload& payload_;
    std::vector<std::string> passwords_;
    // Nop means nothing was tried; it stays so when no spec has any group.
    types::DiscoveryScoreStatus status_ = types::DiscoveryScoreNop;
    database::Resources resources_;
    database::Products products_;
};

}  // namespace

void CommonModule::level3Discovery(types::Payload& payload) {
    // The pointer form of any_cast gives null for an empty or other-typed value rather than
    // throwing.
    const auto* data = std::any_cast<settings::LevelData>(&LevelData);
    payload.ResolvedDBConfigs.clear();
    if (!data) return;
    level3DatabaseDiscovery(payload, *data);
    level3AppCompDiscovery(payload, *data);
}

void CommonModule::level3DatabaseDiscovery(types::Payload& payload,
                                           const settings::LevelData& data) {
    const auto& specs = data.State.Discoveries.DBs;
    // Returns without adding a database score when the switch is off or there are no specs.
    if (!Settings->VServerTask.CollectDBInfo || specs.empty()) return;
    types::DiscoveryTarget scratch;
    // Without Scores the records are tied to a local target that is discarded afterwards.
    DatabaseDiscovery discovery(*Settings, Connector.get(), Scores ? *Scores : scratch, payload);
    for (const settings::LevelDataDiscoveryDB& spec : specs) discovery.Read(spec);
    AddScore(false, discovery.Status(), {types::ScoreKeyDatabaseDiscovery});
    auto converted = database::ConvertResourcesToPayload(discovery.Records());
    // Inserted at the front, ahead of resources collected earlier in the run.
    payload.Resources.insert(payload.Resources.begin(), converted.begin(), converted.end());
    payload.AppDatabase.insert(payload.AppDatabase.begin(), discovery.ProductRecords().begin(),
                               discovery.ProductRecords().end());
}

void CommonModule::level3AppCompDiscovery(types::Payload& payload,
                                          const settings::LevelData& data) {
    const auto& specs = data.State.Discoveries.AppCompCfgs;
    if (specs.empty()) return;
    // Scored OK as soon as there is one spec, whether or not any files are found.
    AddScore(false, types::DiscoveryScoreOK, {types::ScoreKeyDeviceAppcompCfgList});
    std::vector<types::AppCompCfgData> list;
    for (const settings::LevelDataDiscoveryAppCompCfg& spec : specs) {
        types::AppCompCfgData rec;
        rec.AppCompId = spec.AppCompId;
        // Without _impl the record carries only its AppCompId, and it is still appended and logged
        // as having no files.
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
