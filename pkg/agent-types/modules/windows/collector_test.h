// A Windows module over the fake connector whose caches hold one staged
// list, with its scores on a target of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pkg/agent-types/modules/windows/fake_connector_test.h"
#include "pkg/agent-types/modules/windows/module_rig_test.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/target.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::windows::testing {

class CollectorTest : public ::testing::Test, protected ModuleRig<FakeConnector> {
  protected:
    // A fresh module and target whose connector caches hold the stage.
    windowsModule& Load(Stage stage) {
        target = types::DiscoveryTarget{};
        return ModuleRig::Load(std::move(stage));
    }
    template <class T>
    static std::string Extra(const T& extra, const std::string& key) {
        auto it = extra.find(key);
        return it == extra.end() ? "<none>" : json::Encode(it->second);
    }
};

}  // namespace quillet::windows::testing
