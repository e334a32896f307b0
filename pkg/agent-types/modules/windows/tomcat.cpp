// Apache Tomcat: the services, the Procrun parameters of the registry, the
// version tools of the home folder and the files of its conf folder.
#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/java_servers.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

// Each line is split on its first ':'. For example, "Server version: Apache Tomcat/9.0.65" becomes
// property "Server version". Lines without a colon, or with an empty side, are skipped. Returns
// how many properties were set.
int SetColonProperties(types::GenericApplicationData& record,
                       const std::vector<std::string>& lines) {
    int set = 0;
    for (const auto& line : lines) {
        if (line.find(':') == std::string::npos) continue;
        auto [key, value] = utils::SplitAndTrimFirst(line, ':');
        if (key.empty() || value.empty()) continue;
        record.AddProperty(key, json::Value(value));
        ++set;
    }
    return set;
}

namespace {

// Where the first folder named bin begins: a "\bin" that is a whole path
// element, followed by a separator, a closing quote or the end; npos when
// there is none.
size_t BinFolder(const std::string& path) {
    // The search resumes one character past each hit. So in "C:\binary\bin\x.exe" the "\bin" of
    // "\binary" is rejected (an 'a' follows it) and the later one is returned.
    for (size_t at = path.find("\\bin"); at != std::string::npos; at = path.find("\\bin", at + 1)) {
        const size_t after = at + 4;
        if (after == path.size() || path[after] == '\\' || path[after] == '/' || path[after] == '"')
            return at;
    }
    return std::string::npos;
}

}  // namespace

std::string HomeBeforeBin(const std::vector<std::shared_ptr<types::ServiceData>>& services) {
    // The first non-null service whose path holds a bin folder wins. For example, "\"C:\Tomcat
    // 9\bin\tomcat9.exe\" //RS//Tomcat9" gives "C:\Tomcat 9".
    for (const auto& service : services) {
        if (!service) continue;
        size_t at = BinFolder(service->Path);
        if (at == std::string::npos) continue;
        // A quoted program path leaves its opening quote before the folder.
        const std::string home = utils::TrimSpace(service->Path.substr(0, at));
        return utils::TrimSpace(unicode::TrimLeftChars(home, "\""));
    }
    return std::string();
}

std::pair<windowsModule::AppList, DiscoveryScoreStatus>
windowsModule::getAppListFromApacheSoftwareInstall(const std::string& path) {
    static const std::vector<std::string> keys = {"Java", "Log", "Start", "Stop"};
    // Only the four named sub-keys are listed, each with just the given program values; the read
    // is kept.
    return getAppListFromUninstall(true, path, &keys,
                                   {"Jvm", "Classpath", "Path", "WorkingPath", "Class", "Mode"});
}

namespace {

std::string Value(const windowsModule::AppList& map, const std::string& key,
                  const std::string& name) {
    // Gives empty when either the key or the value name is missing.
    auto it = map.find(key);
    if (it == map.end()) return std::string();
    auto v = it->second.find(name);
    return v == it->second.end() ? std::string() : v->second;
}

DiscoveryScoreStatus Keep(std::string& into, const std::string& out) {
    // Empty output scores Partial and leaves into untouched, so an earlier result survives.
    if (out.empty()) return types::DiscoveryScorePartial;
    into = out;
    return types::DiscoveryScoreOK;
}

// The files of the conf folder, each captured under its bare name.
void CaptureConf(AppDiscovery& d, types::GenericApplicationData& record, const std::string& home) {
    std::string listing;
    d.ListFiles(home + "\\conf", [&](const std::string& out) -> DiscoveryScoreStatus {
        // A rejected listing leaves listing empty, so no file is captured.
        if (AppDiscovery::Rejected(out)) return types::DiscoveryScorePartial;
        listing = out;
        return types::DiscoveryScoreOK;
    });
    for (const auto& name : utils::SplitLinesAndRemoveEmpty(listing)) {
        // Any name containing ".xml" or ".xsd" anywhere is stored as XML.
        bool xml = name.find(".xml") != std::string::npos || name.find(".xsd") != std::string::npos;
        d.TypeFile(home + "\\conf\\" + name,
                   [&](const std::string& out) { return d.StoreConfig(record, name, out, xml); });
    }
}

}  // namespace

std::shared_ptr<types::GenericApplicationData> windowsModule::GetTomcat() {
    using Record = std::shared_ptr<types::GenericApplicationData>;
    return Guarded(Record(), [this]() -> Record {
        AppDiscovery d(*this, types::ScoreKeyAppGenericTomcat);
        auto services = FindAndMarkServices("", {"tomcat"});
        AppList procrun;
        DiscoveryScoreStatus status = types::DiscoveryScoreNop;
        bool read = FindSoftwareInReg("Apache Software Foundation");
        if (read) {
            // Versions are tried newest first, and the first non-empty list stops the loop. status
            // is that of the last read made.
            for (const char* version : {"Tomcat9", "Tomcat8", "Tomcat7"}) {
                std::tie(procrun, status) = getAppListFromApacheSoftwareInstall(
                    std::string(R"(HKLM\SOFTWARE\%sApache Software Foundation\Procrun 2.0\)") +
                    version + "\\Parameters");
                if (!procrun.empty()) break;
            }
        }
        // With neither services nor Procrun parameters the product counts as absent.
        if (services.empty() && procrun.empty()) return nullptr;
        // The registry read is scored only when the vendor key was found.
        if (read) d.Score(status);
        auto record = std::make_shared<types::GenericApplicationData>();
        record->Name = "tomcat";
        record->Services = services;
        // Each value becomes a property named "key - name", for example "Start - WorkingPath".
        for (const auto& [key, values] : procrun) {
            for (const auto& [name, text] : values)
                record->AddProperty(gofmt::Sprintf("%s - %s", key, name), json::Value(text));
        }
        // Home comes from Start's WorkingPath, then Stop's, then the folder before bin in a
        // service path; a trailing '/' is dropped.
        std::string home = Value(procrun, "Start", "WorkingPath");
        if (home.empty()) home = Value(procrun, "Stop", "WorkingPath");
        if (home.empty()) home = HomeBeforeBin(services);
        home = utils::TrimSpace(home);
        if (!home.empty() && home.back() == '/') home.pop_back();
        // Without a home the record is returned scored Partial, with no version and no conf files.
        if (home.empty()) {
            d.Score(types::DiscoveryScorePartial);
            return record;
        }

        std::string version;
        d.RunProgram(home + "\\bin\\version.bat", {CmdArg::Literal("-info")},
                     [&](const std::string& out) { return Keep(version, out); });
        // Only output with no colon falls back to catalina.jar's ServerInfo. Keep leaves the
        // version.bat output in place if java prints nothing.
        if (version.find(':') == std::string::npos) {
            d.RunProgram("java",
                         {CmdArg::Literal("-cp"), CmdArg::Value(home + "\\lib\\catalina.jar"),
                          CmdArg::Literal("org.apache.catalina.util.ServerInfo")},
                         [&](const std::string& out) { return Keep(version, out); });
        }
        SetColonProperties(*record, utils::SplitLines(version));
        // The conf files are captured only when config storing is on.
        if (d.StoringConfigs()) CaptureConf(d, *record, home);
        d.Score(types::DiscoveryScoreOK);
        return record;
    });
}

}  // namespace quillet::windows
