// Adobe ColdFusion: the install data of the registry, the product's three
// info tools and its jrun-web.xml and neo-datasource.xml files.
#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/java_servers.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

// Looks up the install data only when Adobe software is in the registry. It answers the first
// entry, in the order apps iterates, that has CFMXRoot, together with that root and the read's
// status. With no Adobe software it answers an empty name and root and Nop.
std::tuple<std::string, std::string, DiscoveryScoreStatus> windowsModule::getAppListFromAdobe() {
    // Without Adobe software the install data keys are never read.
    if (!FindSoftwareInReg("Adobe"))
        return {std::string(), std::string(), types::DiscoveryScoreNop};
    // Of each key under the install data path, only the CFMXRoot and WebRoot values are asked for.
    auto [apps, status] = getAppListFromUninstall(true, R"(HKLM\SOFTWARE\%sAdobe\Install Data)",
                                                  nullptr, {"CFMXRoot", "WebRoot"});
    for (const auto& [name, values] : apps) {
        // Has is checked before Col, so an entry with no CFMXRoot value is passed over instead of
        // answering an empty root.
        if (Has(values, "CFMXRoot")) return {name, Col(values, "CFMXRoot"), status};
    }
    // No entry had CFMXRoot: the name and root are empty, but the registry read's status is still
    // handed back.
    return {std::string(), std::string(), status};
}

namespace {

// Searches the root for a file: the paths found go under property, and each
// found file is captured under the file's name when capture is on.
void SearchAndCapture(AppDiscovery& d, types::GenericApplicationData& record,
                      const std::string& root, const std::string& file,
                      const std::string& property) {
    // Holds the last accepted search output, which is the one later split into paths for capture.
    std::string found;
    d.SearchFiles(root + "\\" + file, [&](const std::string& out) -> DiscoveryScoreStatus {
        // A rejected output scores partial and adds nothing to the record or to found.
        if (AppDiscovery::Rejected(out)) return types::DiscoveryScorePartial;
        record.AddAppend(property, out);
        // Every accepted output is appended under property, but each one overwrites found, so only
        // the last is captured.
        found = out;
        return types::DiscoveryScoreOK;
    });
    // Nothing is typed or stored when config storing is off or no output was accepted.
    if (!d.StoringConfigs() || found.empty()) return;
    // One file a line: several copies are each captured.
    for (const auto& path : utils::SplitLinesAndRemoveEmpty(found)) {
        // Each non-empty line is typed separately, and its content is stored under the bare file
        // name, so every copy lands under the same name.
        d.TypeFile(path,
                   [&](const std::string& out) { return d.StoreConfig(record, file, out, true); });
    }
}

}  // namespace

// Builds the ColdFusion record, or answers null when the registry gives no name or root; Guarded
// gets an empty Record as its fallback value.
std::shared_ptr<types::GenericApplicationData> windowsModule::GetColdFusion() {
    using Record = std::shared_ptr<types::GenericApplicationData>;
    return Guarded(Record(), [this]() -> Record {
        AppDiscovery d(*this, types::ScoreKeyAppGenericColdfusion);
        auto [name, root, status] = getAppListFromAdobe();
        // This returns before d.Score, so the registry status is scored only when both name and
        // root are known.
        if (name.empty() || root.empty()) return nullptr;
        d.Score(status);
        auto record = std::make_shared<types::GenericApplicationData>();
        record->Name = name;
        // Services are matched against the install root, with no extra names.
        record->Services = FindAndMarkServices(root, {});
        // Each entry runs program under root with its one argument and appends the output under
        // property. wsconfig.exe runs twice, once with -info and once with -list.
        const struct {
            const char* program;
            const char* argument;
            const char* property;
        } infos[] = {{"\\bin\\cfinfo.bat", "-info", "info"},
                     {"\\runtime\\bin\\wsconfig.exe", "-info", "jrun"},
                     {"\\runtime\\bin\\wsconfig.exe", "-list", "web_servers"}};
        for (const auto& info : infos) {
            d.RunProgram(root + info.program, {CmdArg::Literal(info.argument)},
                         [&](const std::string& out) -> DiscoveryScoreStatus {
                             // An empty output scores partial and leaves property unset for that
                             // run.
                             if (out.empty()) return types::DiscoveryScorePartial;
                             record->AddAppend(info.property, out);
                             return types::DiscoveryScoreOK;
                         });
        }
        // The two XML searches run after all three programs, and both use the same root.
        SearchAndCapture(d, *record, root, "jrun-web.xml", "jrun_dir");
        SearchAndCapture(d, *record, root, "neo-datasource.xml", "neo_dir");
        return record;
    });
}

}  // namespace quillet::windows
