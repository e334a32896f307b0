// The discovery target of a payload (key "target"): the metadata of the run,
// its command and fault counters, the sudo outcome and the discovery scores.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/settings/leveldata.h"
#include "pkg/agent-types/types/score.h"
#include "pkg/agent-types/types/time.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

// Scores by key, written in ascending key order.
using ScoreMap = std::map<DiscoveryQualityField, DiscoveryScoreStatus>;

struct DiscoveryTarget {
    int64_t TaskID = 0;
    std::string TaskType;
    std::string JobID;
    int64_t Level = 0;
    std::string Tool;
    int64_t Port = 0;
    std::string Server;
    int64_t DeviceID = 0;
    std::string Type;
    std::string SubType;
    bool PortCheck = false;
    bool Authorization = false;
    bool SupportedOS = false;
    bool IsDiscoveryException = false;
    std::string DiscoveryExceptionMessage;
    std::optional<bool> IsSudoFailed;
    std::string SudoErrorMessage;
    int64_t UserID = 0;
    std::string Username;
    int64_t TotalCmds = 0;
    int64_t TotalCmdErrors = 0;
    int64_t TotalCmdNotFound = 0;
    int64_t TotalParseWarnings = 0;
    bool FilterServices = false;
    bool FilterSoftware = false;
    Time ScanStartTime;
    Time ScanEndTime;
    settings::LevelData LevelData;
    bool AbstractTarget = false;
    std::optional<bool> NoTargetIpAssignment;
    bool SkipTopLevelProperties = false;
    // Absent until the first merge.
    std::optional<ScoreMap> DiscoveryScores;

    // Merges one outcome into the score of each key, in order. A later
    // success repairs an earlier failure; a failure or partial read after a
    // success degrades the key to "partial", or leaves it as it was when keep
    // is set. "nop" records nothing. The scores map is made in every case.
    void addScoreBase(bool keep, const DiscoveryScoreStatus& status,
                      const std::vector<DiscoveryQualityField>& keys);

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
