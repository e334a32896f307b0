// Reads the level data that a task supplier on the same machine hands to the
// agent: a JSON object with the level data and the task fields that the third
// level reads.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "pkg/agent-types/settings/leveldata.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::settings {

// The largest level-data text that is read; a larger one is refused.
inline constexpr size_t kMaxLevelDataBytes = size_t{4} << 20;

// What a supplier hands over. Keys: "level_data" (the level data), and the
// task's "collect_db_info", "collect_db_users", "ignore_login_names",
// "max_timeout" and "db_unpwd" (the database logins). Missing keys give their
// empty values; other keys are ignored.
struct LevelDataTask {
    LevelData Data;
    bool CollectDBInfo = false;
    bool CollectDBUsers = false;
    bool IgnoreLoginNames = false;
    int MaxTimeout = 0;
    std::vector<VServerCredential> DBCredentials;
};

// Parses the text; text that is not JSON, a value of the wrong type, a number
// out of range, text over kMaxLevelDataBytes or nesting too deep is an error
// naming where it is (the offset, the key), never what the text holds.
result::Result<LevelDataTask> ParseLevelDataTask(std::string_view text);

}  // namespace quillet::settings
