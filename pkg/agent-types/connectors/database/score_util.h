// The status rules the inventories share.
#pragma once

#include "pkg/agent-types/types/score.h"
#include "pkg/agent-types/types/target.h"

namespace quillet::database {

// A row taken: "nop" or "ok" become "ok", anything else "partial".
inline void RowTaken(types::DiscoveryScoreStatus& s) {
    s = (s == types::DiscoveryScoreNop || s == types::DiscoveryScoreOK)
            ? types::DiscoveryScoreOK
            : types::DiscoveryScorePartial;
}
// A failure: "nop" or "failed" become "failed", anything else "partial".
inline void ItemFailed(types::DiscoveryScoreStatus& s) {
    s = (s == types::DiscoveryScoreNop || s == types::DiscoveryScoreFailed)
            ? types::DiscoveryScoreFailed
            : types::DiscoveryScorePartial;
}
// A list that took nothing is "partial".
inline void EndList(types::DiscoveryScoreStatus& s) {
    if (s == types::DiscoveryScoreNop) s = types::DiscoveryScorePartial;
}
inline void Score(types::DiscoveryTarget& t, const types::DiscoveryScoreStatus& s,
                  const char* key) {
    t.addScoreBase(false, s, {key});
}

}  // namespace quillet::database
