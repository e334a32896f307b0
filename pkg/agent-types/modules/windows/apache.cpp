// Apache HTTP Server: the executables of its services, their compiled-in
// settings ("-V"), the main configuration file and every file it includes.
#include <algorithm>
#include <map>

#include "pkg/agent-types/modules/windows/apache_parse.h"
#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/utils/apache.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/agent-types/utils/winpath.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

namespace {

// More files than this in one server's configuration are left unread.
constexpr size_t kMaxConfigFiles = 512;

struct Executable {
    std::shared_ptr<types::ServiceData> service;
    // HTTPD_ROOT and SERVER_CONFIG_FILE of its "-V" output.
    std::string root, conf;
};

// The executable a service runs: the directory before its last "httpd" (or
// "apache") joined with httpd.exe (apache.exe), in lower case; empty when
// its path names neither.
std::string ApacheExecutable(const std::string& servicePath) {
    std::string lower = utils::ToLower(servicePath);
    size_t h = lower.rfind("httpd");
    size_t a = lower.rfind("apache");
    if (h != std::string::npos && (a == std::string::npos || h > a))
        return utils::ToLower(utils::TrimChars(servicePath.substr(0, h), kApacheQuotes) +
                              "httpd.exe");
    if (a != std::string::npos)
        return utils::ToLower(utils::TrimChars(servicePath.substr(0, a), kApacheQuotes) +
                              "apache.exe");
    return std::string();
}

// A configuration file being read: its lines, the next one, and what the
// parser carries from line to line.
struct OpenConfFile {
    std::string path;
    std::string base;  // the directory of its relative includes
    std::vector<std::string> lines;
    size_t next = 0;
    ApacheParseState state;
};

// Reads the configuration of one server into record as httpd reads it: each
// file of the table once, a file that a line includes read where the line
// stands (so the Defines of an included file hold for the lines after its
// Include), then the rest of the including file.
void ReadApacheConfig(AppDiscovery& d, types::WebServerData& record, ApacheConfFiles& files,
                      const std::string& installDir, const std::string& root,
                      ApacheVariables& variables) {
    const std::string install = utils::ToLower(installDir);
    const std::string rootKey = utils::ToLower(ApacheBackslashed(root));
    size_t visited = 0;
    std::vector<OpenConfFile> open;  // the including files first
    // Marks path read and, when it can be read, opens it; false when the
    // files are too many to go on.
    auto visit = [&](const std::string& path) {
        files.MarkRead(path);
        if (path.find('*') != std::string::npos) return true;
        if (++visited > kMaxConfigFiles) {
            if (d.m.Logger)
                d.m.Logger->Errorf("%s: more than %d configuration files, the rest not read",
                                   d.Key(), static_cast<int64_t>(kMaxConfigFiles));
            d.Score(types::DiscoveryScorePartial);
            return false;
        }
        const std::string file = ApacheBackslashed(path);
        std::string text;
        bool kept = false;
        d.TypeFile(file, [&](const std::string& out) {
            if (out.empty() ||
                out.find("The system cannot find the path specified") != std::string::npos)
                return DiscoveryScoreStatus(types::DiscoveryScorePartial);
            text = out;
            kept = true;
            return DiscoveryScoreStatus(types::DiscoveryScoreOK);
        });
        if (!kept) return true;
        const std::string lower = utils::ToLower(file);
        OpenConfFile opened;
        opened.path = file;
        opened.base = utils::HasPrefix(lower, install)                       ? installDir
                      : !rootKey.empty() && utils::HasPrefix(lower, rootKey) ? root
                                                                             : utils::WinDir(file);
        opened.lines = ApacheConfLines(text);
        d.StoreConfig(record, file, text);
        open.push_back(std::move(opened));
        return true;
    };
    for (std::string path = files.NextUnread(); !path.empty(); path = files.NextUnread()) {
        if (!visit(path)) return;
        while (!open.empty()) {
            OpenConfFile& file = open.back();
            if (file.next == file.lines.size()) {
                open.pop_back();
                continue;
            }
            const size_t known = files.Paths().size();
            ApacheDiscoveryParseLine(record, file.path, file.lines[file.next++], files, file.base,
                                     file.state, variables);
            // An Include adds one path at most; file is not used after it.
            for (size_t i = known; i < files.Paths().size(); ++i)
                if (!visit(files.Paths()[i])) return;
        }
    }
}

// What the variables of a configuration could not do, for the log, each
// refusal with the bound it passed: a line refused makes the score "partial".
void ReportVariables(AppDiscovery& d, const ApacheVariables& variables) {
    const int64_t overGrowth = variables.RefusedForGrowth();
    const int64_t overLine = variables.Refused() - overGrowth;
    if (overLine > 0 && d.m.Logger)
        d.m.Logger->Warningf(
            "%s: %d configuration lines not read: their variables expand past %d characters",
            d.Key(), overLine, static_cast<int64_t>(ApacheVariables::kMaxLine));
    if (overGrowth > 0 && d.m.Logger)
        d.m.Logger->Warningf(
            "%s: %d configuration lines not read: their variables would add more than %d "
            "characters to the configuration",
            d.Key(), overGrowth, static_cast<int64_t>(ApacheVariables::kMaxGrowth));
    if (variables.Refused() > 0) d.Score(types::DiscoveryScorePartial);
    if (!variables.Undefined().empty() && d.m.Logger) {
        std::string names;
        // The empty name of a "${}" would show as nothing between commas.
        for (const auto& name : variables.Undefined())
            names += (names.empty() ? "" : ", ") + (name.empty() ? std::string("${}") : name);
        d.m.Logger->Warningf("%s: configuration variables not defined, left as written: %s",
                             d.Key(), names);
    }
}

}  // namespace

std::shared_ptr<types::WebServerData> windowsModule::GetApache() {
    return Guarded(
        std::shared_ptr<types::WebServerData>(), [this]() -> std::shared_ptr<types::WebServerData> {
            AppDiscovery d(*this, types::ScoreKeyAppWebserverApache);
            auto services = FindAndMarkServices("", {"httpd", "apache"});
            if (services.empty()) return nullptr;

            // The "-V" statuses count only when no record comes of them: a
            // returned record is scored by its configuration reads alone.
            std::map<std::string, Executable> executables;
            DiscoveryScoreStatus lastSettings = types::DiscoveryScoreNop;
            // A service without a program path, or whose path names no
            // server program, had nothing to read.
            bool unread = false;
            for (const auto& service : services) {
                if (!service || service->Path.empty()) {
                    unread = true;
                    continue;
                }
                // Intended: the key is an executable name, so a service path seldom matches.
                if (executables.count(utils::ToLower(service->Path))) continue;
                std::string exe = ApacheExecutable(service->Path);
                if (exe.empty()) {
                    unread = true;
                    continue;
                }
                Executable found{service, {}, {}};
                lastSettings =
                    d.RunProgramUnscored(exe, {CmdArg::Literal("-V")}, [&](const std::string& out) {
                        for (const auto& line : utils::SplitLines(out))
                            utils::ParseApache(line, found.root, found.conf);
                        // An answer naming neither leaves nothing to read, as
                        // an empty one does.
                        return DiscoveryScoreStatus(found.root.empty() && found.conf.empty()
                                                        ? types::DiscoveryScorePartial
                                                        : types::DiscoveryScoreOK);
                    });
                executables[exe] = std::move(found);
            }

            for (const auto& [exe, found] : executables) {
                const std::string& root = found.root;
                const std::string& conf = found.conf;
                if (root.empty() && conf.empty()) continue;

                auto record = std::make_shared<types::WebServerData>();
                record->Name = "Apache HTTP Server";
                record->Services = {found.service};
                const std::string installDir = ApacheInstallDir(exe);
                const std::string exeBase = utils::ReplaceAll(exe, ".exe", "");
                ApacheConfFiles files;
                for (const auto& candidate :
                     utils::ApacheDiscoveryConfFiles(exeBase, root, conf, installDir, true, "\\"))
                    files.Add(candidate, installDir);
                // The agent's own environment stands for the one the server
                // inherits only when the agent reads its own machine.
                ApacheVariables variables(Connector &&
                                                  Connector->DoesSupport(connectors::SupportLocal)
                                              ? ApacheVariables::Lookup(Environment)
                                              : ApacheVariables::Lookup());
                ReadApacheConfig(d, *record, files, installDir, root, variables);
                ReportVariables(d, variables);
                return record;
            }
            d.Score(lastSettings);  // "nop", which records nothing, when no "-V" ran
            if (unread) d.Score(types::DiscoveryScorePartial);
            return nullptr;
        });
}

}  // namespace quillet::windows
