// A Windows module over a fake connector whose cache holds one staged list,
// with PowerShell answered by the test and the scores of a target kept.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/modules/windows/fake_connector_test.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/target.h"

namespace quillet::windows::testing {

class ScriptedConnector : public FakeConnector {
  public:
    std::vector<std::string> scripts;
    std::function<std::string(const std::string&)> answer;

    types::DiscoveryScoreStatus GetPowerShellData(const std::string& script, bool,
                                                  const connectors::TextCallback& cb) override {
        scripts.push_back(script);
        if (!answer) return types::DiscoveryScoreFailed;
        return cb(answer(script));
    }
};

struct Harness {
    settings::Settings settings;
    std::shared_ptr<ScriptedConnector> connector = std::make_shared<ScriptedConnector>();
    types::DiscoveryTarget target;
    std::unique_ptr<windowsModule> module;

    // The module with the stage in the connector's cache.
    windowsModule& Load(Stage stage) {
        connector->stages = {std::move(stage)};
        connector->FillCacheForCommands({}, false);
        module = std::make_unique<windowsModule>(&settings, connector);
        module->Scores = &target;
        return *module;
    }
    std::string Score(const std::string& key) const {
        if (!target.DiscoveryScores) return "";
        auto it = target.DiscoveryScores->find(key);
        return it == target.DiscoveryScores->end() ? "" : it->second;
    }
};

}  // namespace quillet::windows::testing
