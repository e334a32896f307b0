// A connector for tests: each declared list that the module hands over is
// recorded, and the caches then hold the results staged for that list.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/null_connector_test.h"

namespace quillet::windows::testing {

// What one list leaves in the caches.
struct Stage {
    std::map<std::string, windata::WMIRows> wmi;
    std::map<std::string, result::Error> wmiErrors;
    std::map<std::string, windata::NetRegistryData> registry;
    std::map<std::string, std::string> exec;
};

class FakeConnector : public connectors::testing::NullConnector {
  public:
    std::deque<Stage> stages;  // taken one per list, in order
    std::vector<std::vector<windata::Request>> lists;
    bool refuseBase = false;
    // PowerShell: every script is recorded; without an output the run fails.
    std::vector<std::string> scripts;
    std::optional<std::string> powershellOutput;

    types::DiscoveryScoreStatus GetPowerShellData(
        const std::string& script, bool, const connectors::TextCallback& callback) override {
        scripts.push_back(script);
        if (!powershellOutput) return types::DiscoveryScoreFailed;
        return callback(*powershellOutput);
    }

    bool FillCacheForCommands(const std::vector<windata::Request>& requests, bool) override {
        lists.push_back(requests);
        if (refuseBase && lists.size() == 1) return true;
        CachedWMI = windata::WMIQueryCache{};
        CachedRegistry = windata::RegistryRequestCache{};
        CachedExec = windata::WinExecCache{};
        if (stages.empty()) return false;
        Stage st = std::move(stages.front());
        stages.pop_front();
        for (auto& [k, rows] : st.wmi) CachedWMI.Set(k, rows, {});
        for (auto& [k, err] : st.wmiErrors) CachedWMI.Set(k, {}, err);
        for (auto& [k, tree] : st.registry) {
            CachedRegistry.Set(k, std::make_shared<windata::NetRegistryData>(tree), {});
        }
        for (auto& [k, out] : st.exec) CachedExec.Set(k, out, {});
        return false;
    }
};

}  // namespace quillet::windows::testing
