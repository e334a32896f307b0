// A connector for tests that serves nothing: every read fails, commands of an
// application are "nop", and declared lists fill no cache. Test fakes derive
// from it and override only what they stage.
#pragma once

#include <string>
#include <vector>

#include "pkg/agent-types/connectors/windows_connector.h"

namespace quillet::connectors::testing {

class NullConnector : public windowsConnector {
  public:
    bool FillCacheForCommands(const std::vector<windata::Request>&, bool) override { return false; }
    DiscoveryScoreStatus Execute(AppType, const std::any&, bool, const ExecuteCallback&) override {
        return types::DiscoveryScoreNop;
    }
    DiscoveryScoreStatus GetExecData(const windata::WinExec&, bool, const TextCallback&) override {
        return types::DiscoveryScoreFailed;
    }
    DiscoveryScoreStatus GetPowerShellData(const std::string&, bool, const TextCallback&) override {
        return types::DiscoveryScoreFailed;
    }
    DiscoveryScoreStatus GetRegistryData(const windata::RegistryRequest&, bool,
                                         const RegistryCallback&) override {
        return types::DiscoveryScoreFailed;
    }
    DiscoveryScoreStatus GetUrlData(const std::string&, const std::string&,
                                    const utils::SimpleHeader*, bool,
                                    const TextCallback&) override {
        return types::DiscoveryScoreFailed;
    }
    DiscoveryScoreStatus GetWMIData(const windata::WMIQuery&, bool, const WMICallback&) override {
        return types::DiscoveryScoreFailed;
    }
    result::Result<SQLRows> RunMSSQLQuery(const std::string&, const std::string&) override {
        return result::Error("not implemented");
    }
};

}  // namespace quillet::connectors::testing
