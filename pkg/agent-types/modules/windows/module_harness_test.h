// A Windows module over a fake connector whose cache holds one staged list,
// with PowerShell answered by the test and the scores of a target kept.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/modules/windows/fake_connector_test.h"
#include "pkg/agent-types/modules/windows/module_rig_test.h"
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

struct Harness : ModuleRig<ScriptedConnector> {};

}  // namespace quillet::windows::testing
