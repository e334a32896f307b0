// A Windows module over the fake connector whose caches hold one staged
// list, with its scores on a target of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pkg/agent-types/modules/windows/fake_connector_test.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/target.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::windows::testing {

class CollectorTest : public ::testing::Test {
  protected:
    CollectorTest() : connector(std::make_shared<FakeConnector>()) {}

    // A fresh module whose connector caches hold the stage.
    windowsModule& Load(Stage stage) {
        connector->stages = {std::move(stage)};
        connector->FillCacheForCommands({}, false);
        target = types::DiscoveryTarget{};
        module = std::make_unique<windowsModule>(&settings, connector);
        module->Scores = &target;
        return *module;
    }
    std::string Score(const std::string& key) const {
        if (!target.DiscoveryScores) return "";
        auto it = target.DiscoveryScores->find(key);
        return it == target.DiscoveryScores->end() ? "" : it->second;
    }
    template <class T>
    static std::string Extra(const T& extra, const std::string& key) {
        auto it = extra.find(key);
        return it == extra.end() ? "<none>" : json::Encode(it->second);
    }

    settings::Settings settings;
    std::shared_ptr<FakeConnector> connector;
    std::unique_ptr<windowsModule> module;
    types::DiscoveryTarget target;
};

}  // namespace quillet::windows::testing
