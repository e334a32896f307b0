/*
 * Merges discovery outcomes into the target's score map and writes the target as JSON.
 * addScoreBase makes the map on its first call and updates each key from its old score. WriteJson
 * writes the Field members even at their zero values, while FieldOmitEmpty members are dropped
 * when zero, empty or unset. The scores come last.
 */
#include "pkg/agent-types/types/target.h"

namespace quillet::types {

void DiscoveryTarget::addScoreBase(bool keep, const DiscoveryScoreStatus& status,
                                   const std::vector<DiscoveryQualityField>& keys) {
    // This must run before the nop return, or a target that only saw nop calls would keep the
    // optional empty.
    if (!DiscoveryScores) DiscoveryScores.emplace();
    // Nop leaves existing scores untouched as well as adding none.
    if (status == DiscoveryScoreNop) return;
    for (const auto& key : keys) {
        auto it = DiscoveryScores->find(key);
        // A key with no score yet takes the status as given, whatever keep is.
        if (it == DiscoveryScores->end()) {
            DiscoveryScores->emplace(key, status);
            continue;
        }
        DiscoveryScoreStatus& old = it->second;
        if (old == status) continue;
        // The only repair path is failed followed by ok; keep plays no part in it.
        if (old == DiscoveryScoreFailed && status == DiscoveryScoreOK) {
            old = DiscoveryScoreOK;
        } else if ((old == DiscoveryScoreOK || old == DiscoveryScorePartial) &&
                   (status == DiscoveryScoreFailed || status == DiscoveryScorePartial)) {
            // With keep, ok stays ok and partial stays partial. Without keep, both become partial,
            // so ok followed by failed gives partial, not failed.
            if (!keep) old = DiscoveryScorePartial;
        } else {
            // The remaining pairs take the new status regardless of keep: partial followed by ok
            // gives ok, and failed followed by partial gives partial.
            old = status;
        }
    }
}

void DiscoveryTarget::WriteJson(json::Writer& w) const {
    using json::Field;
    using json::FieldOmitEmpty;
    w.BeginObject();
    Field(w, "task_id", TaskID);
    Field(w, "task_type", TaskType);
    Field(w, "job_id", JobID);
    Field(w, "level", Level);
    Field(w, "tool", Tool);
    // FieldOmitEmpty drops a zero port, so port 0 and no port look the same in the output.
    FieldOmitEmpty(w, "port", Port);
    FieldOmitEmpty(w, "target_server", Server);
    FieldOmitEmpty(w, "device_id", DeviceID);
    FieldOmitEmpty(w, "type", Type);
    FieldOmitEmpty(w, "sub_type", SubType);
    Field(w, "port_check", PortCheck);
    Field(w, "authorization", Authorization);
    Field(w, "supported_os", SupportedOS);
    Field(w, "is_discovery_exception", IsDiscoveryException);
    Field(w, "discovery_exception_message", DiscoveryExceptionMessage);
    // The optional is written whenever it is set, so false still appears; only an unset value is
    // left out.
    FieldOmitEmpty(w, "is_sudo_failed", IsSudoFailed);
    FieldOmitEmpty(w, "sudo_error_message", SudoErrorMessage);
    FieldOmitEmpty(w, "user_id", UserID);
    FieldOmitEmpty(w, "user_name", Username);
    FieldOmitEmpty(w, "total_cmds", TotalCmds);
    // TotalCmdErrors goes out under the key "total_cmd_warnings".
    FieldOmitEmpty(w, "total_cmd_warnings", TotalCmdErrors);
    FieldOmitEmpty(w, "total_cmd_notfound", TotalCmdNotFound);
    FieldOmitEmpty(w, "total_parse_warnings", TotalParseWarnings);
    FieldOmitEmpty(w, "filter_services", FilterServices);
    FieldOmitEmpty(w, "filter_software", FilterSoftware);
    Field(w, "scan_start_time", ScanStartTime);
    Field(w, "scan_end_time", ScanEndTime);
    Field(w, "level_data", LevelData);
    Field(w, "abstract_target", AbstractTarget);
    FieldOmitEmpty(w, "no_target_ip_assignment", NoTargetIpAssignment);
    Field(w, "skip_top_level_properties", SkipTopLevelProperties);
    // The map is written only when present and non-empty; std::map ordering gives ascending keys.
    if (DiscoveryScores) FieldOmitEmpty(w, "discovery_scores", *DiscoveryScores);
    w.EndObject();
}

}  // namespace quillet::types
