// A connector and module set-up for application-discoverer tests: commands,
// WMI queries and registry reads are answered from tables keyed by their
// text, the plan's registry results are staged directly, and every command
// line the discoverer asked for is recorded.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/null_connector_test.h"
#include "pkg/agent-types/modules/windows/module_rig_test.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/target.h"

namespace quillet::windows::testing {

class AppFake : public connectors::testing::NullConnector {
  public:
    // Command text (Command and argument texts joined by blanks) to output;
    // a missing entry fails the command.
    std::map<std::string, std::string> exec;
    std::vector<std::string> ran;
    std::vector<windata::WinExec> requests;
    // Namespace + "|" + query text to rows; a missing entry fails the query.
    std::map<std::string, windata::WMIRows> wmi;
    std::vector<std::string> queries;
    // Registry path to tree; a missing entry fails the read.
    std::map<std::string, windata::NetRegistryData> registry;
    std::string host;

    static std::string Text(const windata::WinExec& e) {
        std::string t = e.Command;
        for (const auto& a : e.Args) t += (t.empty() ? "" : " ") + a.text();
        return t;
    }
    void Plan(const std::string& key, const windata::NetRegistryData& tree) {
        CachedRegistry.Set(key, std::make_shared<windata::NetRegistryData>(tree), {});
    }
    types::DiscoveryScoreStatus GetExecData(const windata::WinExec& e, bool,
                                            const connectors::TextCallback& cb) override {
        std::string t = Text(e);
        ran.push_back(t);
        requests.push_back(e);
        auto it = exec.find(t);
        if (it == exec.end()) return types::DiscoveryScoreFailed;
        return cb(it->second);
    }
    types::DiscoveryScoreStatus GetWMIData(const windata::WMIQuery& q, bool,
                                           const connectors::WMICallback& cb) override {
        std::string t = q.Namespace + "|" + q.GenerateQuery();
        queries.push_back(t);
        auto it = wmi.find(t);
        if (it == wmi.end()) return types::DiscoveryScoreFailed;
        return cb(it->second);
    }
    types::DiscoveryScoreStatus GetRegistryData(const windata::RegistryRequest& r, bool,
                                                const connectors::RegistryCallback& cb) override {
        auto it = registry.find(r.Command);
        if (it == registry.end()) return types::DiscoveryScoreFailed;
        return cb(it->second);
    }
    std::string GetHost() const override { return host; }
};

// A module over an AppFake whose product programs are all found in
// C:\tools and trusted, with a target for the scores.
struct AppRig : ModuleRig<AppFake> {
    std::shared_ptr<AppFake> fake = connector;
    bool trusted = true;

    AppRig() {
        Make();
        module->ProgramLookup = [](const std::string& name) -> result::Result<std::string> {
            return "C:\\tools\\" + name + ".exe";
        };
        module->ProgramTrust = [this](const std::string&) -> result::Result<bool> {
            return trusted;
        };
    }
    // A vendor key under the software root of the native view.
    void Vendor(const std::vector<std::string>& names) {
        windata::NetRegistryData root, view;
        view.Name = "SOFTWARE";
        for (const auto& n : names) {
            windata::NetRegistryData key;
            key.Name = n;
            view.Children.push_back(key);
        }
        root.Children.push_back(view);
        fake->Plan("SoftwareTop", root);
    }
};

// A registry key with its values and sub-keys, for staged registry reads.
inline windata::NetRegistryData RegistryNode(std::string name, windata::RegistryValues values,
                                             std::vector<windata::NetRegistryData> children = {}) {
    windata::NetRegistryData n;
    n.Name = std::move(name);
    n.Properties = std::move(values);
    n.Children = std::move(children);
    return n;
}

// A row of the service list, run as LocalSystem.
inline types::ServiceData Svc(std::string name, std::string display, std::string path) {
    types::ServiceData s;
    s.ServiceName = std::move(name);
    s.DisplayName = std::move(display);
    s.Path = std::move(path);
    s.User = "LocalSystem";
    return s;
}

}  // namespace quillet::windows::testing
