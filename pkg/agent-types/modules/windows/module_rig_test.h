// The one fixture of the module's tests: a Windows module over a fake
// connector of the test's choice, with the scores on a target of the test's
// own (or on the payload's, for a whole pass).
#pragma once

#include <memory>
#include <string>

#include "pkg/agent-types/modules/windows/fake_connector_test.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/target.h"

namespace quillet::windows::testing {

// The score recorded under key; empty when there is none.
inline std::string ScoreOf(const types::DiscoveryTarget& target, const std::string& key) {
    if (!target.DiscoveryScores) return "";
    auto it = target.DiscoveryScores->find(key);
    return it == target.DiscoveryScores->end() ? "" : it->second;
}

template <class C>
struct ModuleRig {
    settings::Settings settings;
    std::shared_ptr<C> connector = std::make_shared<C>();
    types::DiscoveryTarget target;
    std::unique_ptr<windowsModule> module;

    // A fresh module over the connector, its scores on target.
    windowsModule& Make() {
        module = std::make_unique<windowsModule>(&settings, connector);
        module->Scores = &target;
        return *module;
    }
    // A fresh module whose connector caches hold the stage (a staging
    // connector only).
    windowsModule& Load(Stage stage) {
        connector->stages = {std::move(stage)};
        connector->FillCacheForCommands({}, false);
        return Make();
    }
    std::string Score(const std::string& key) const { return ScoreOf(target, key); }
};

}  // namespace quillet::windows::testing
