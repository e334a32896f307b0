/*
 * Gives each Windows application discoverer one score key and a shared way to run cmd commands,
 * read files, list folders, run another product's programs after a lookup and access check, and
 * capture configuration texts. Commands pass from Exec, TypeFile or ListNames to RunExec, then to
 * Launch, which checks the whole command line before the connector sees it; Score then merges the
 * status under key_. refused_ is the shared state: only UnsafeName and Allowed set it, nothing
 * here clears it, and once it is set Score turns every later "ok" into "partial".
 */
#include "pkg/agent-types/modules/windows/app_discovery.h"

#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

void AppDiscovery::Score(const DiscoveryScoreStatus& status) {
    // Only an "ok" is lowered by the cap; any other status is merged exactly as given.
    const bool capped = refused_ && status == types::DiscoveryScoreOK;
    m.AddScore(false, capped ? DiscoveryScoreStatus(types::DiscoveryScorePartial) : status, {key_});
}

DiscoveryScoreStatus AppDiscovery::Launch(const windata::WinExec& exec,
                                          const connectors::TextCallback& callback,
                                          const char* refusal) {
    // A value that quotes cannot make inert is refused here, before cmd sees it.
    std::vector<CmdArg> all = exec.Args;
    // The command word goes in front so the checked text is the whole line; only this copy is
    // checked, and the connector receives exec itself, unchanged.
    all.insert(all.begin(), CmdArg::Literal(exec.Command));
    auto text = platform::CmdCommandText(all);
    if (!text.ok()) {
        // The refusal text names what was skipped, for example "file not read" from TypeFile.
        if (m.Logger) m.Logger->Errorf("%s: %s: %s", key_, refusal, text.error().Text());
        return types::DiscoveryScoreFailed;
    }
    // With no connector nothing runs and the status is "failed".
    return m.Connector ? m.Connector->GetExecData(exec, false, callback)
                       : DiscoveryScoreStatus(types::DiscoveryScoreFailed);
}

DiscoveryScoreStatus AppDiscovery::RunExec(const windata::WinExec& exec,
                                           const connectors::TextCallback& callback,
                                           const char* refusal) {
    // Launch and Score are kept apart so RunProgramUnscored can reuse the same checked launch
    // without merging its status.
    auto status = Launch(exec, callback, refusal);
    Score(status);
    return status;
}

DiscoveryScoreStatus AppDiscovery::Exec(const std::string& command, std::vector<CmdArg> args,
                                        const connectors::TextCallback& callback, bool nonSystem) {
    windata::WinExec exec;
    exec.Command = command;
    exec.Args = std::move(args);
    exec.NonSystem = nonSystem;
    return RunExec(exec, callback, "command not run");
}

bool AppDiscovery::UnsafeName(const std::string& name, const char* noun) {
    if (name.find('%') == std::string::npos) return false;
    if (m.Logger) {
        m.Logger->Warningf(
            "%s: %s %s not read: its name holds a percent sign, which cmd cannot be given safely",
            key_, noun, name);
    }
    // This is set before scoring so the cap covers every later call; the "partial" scored here
    // would not be changed by the cap anyway.
    refused_ = true;
    Score(types::DiscoveryScorePartial);
    return true;
}

DiscoveryScoreStatus AppDiscovery::TypeFile(const std::string& path,
                                            const connectors::TextCallback& callback) {
    // A refused name returns "partial" without running anything, so the callback is never called.
    if (UnsafeName(path, "file")) return types::DiscoveryScorePartial;
    windata::WinExec exec;
    exec.Command = "type";
    exec.Args = {CmdArg::Value(path)};
    exec.NonSystem = true;
    exec.OutputSizeOnly = true;
    exec.Output = platform::OutputText::FileBytes;
    return RunExec(exec, callback, "file not read");
}

DiscoveryScoreStatus AppDiscovery::ListNames(std::vector<CmdArg> args,
                                             const connectors::TextCallback& callback) {
    windata::WinExec exec;
    exec.Command = "dir";
    exec.Args = std::move(args);
    exec.NonSystem = true;
    exec.Output = platform::OutputText::Unicode;
    return RunExec(exec, callback, "command not run");
}

DiscoveryScoreStatus AppDiscovery::SearchFiles(const std::string& pattern,
                                               const connectors::TextCallback& callback) {
    if (UnsafeName(pattern, "folder")) return types::DiscoveryScorePartial;
    return ListNames({CmdArg::Value(pattern), CmdArg::Literal("/s/b")}, callback);
}

DiscoveryScoreStatus AppDiscovery::ListFiles(const std::string& directory,
                                             const connectors::TextCallback& callback) {
    if (UnsafeName(directory, "folder")) return types::DiscoveryScorePartial;
    return ListNames({CmdArg::Literal("/b"), CmdArg::Literal("/a-d"), CmdArg::Value(directory)},
                     callback);
}

result::Result<std::string> AppDiscovery::Vet(const std::string& name, bool& refused) {
    refused = false;
    // Both hooks are required; if either is missing, every program is refused, and refused stays
    // false because no access check was made.
    if (!m.ProgramLookup || !m.ProgramTrust) return result::Error("no program lookup");
    // A full path (drive or UNC) is taken as it is; a bare name is looked up.
    const bool full = (name.size() > 2 && name[1] == ':' && (name[2] == '\\' || name[2] == '/')) ||
                      utils::HasPrefix(name, "\\\\");
    // Worked cases: "C:\x\p.exe" and "\\srv\share\p.exe" are used as given, while "C:p.exe", "C:"
    // and "bin\p.exe" all go to ProgramLookup.
    auto path = full ? result::Result<std::string>(name) : m.ProgramLookup(name);
    // A lookup failure returns its own error with refused left false, since nothing was found to
    // check.
    if (!path.ok()) return path.error();
    auto trusted = m.ProgramTrust(path.value());
    // A trust check that errors fails the program without setting refused, so later "ok"s are not
    // capped.
    if (!trusted.ok())
        return result::Error("cannot tell who may change " + path.value() + ": " +
                             trusted.error().Text());
    if (!trusted.value()) {
        refused = true;
        return result::Error(path.value() +
                             " or a folder above it may be changed by accounts other than "
                             "administrators, SYSTEM and TrustedInstaller");
    }
    return path.value();
}

result::Result<std::string> AppDiscovery::Allowed(const std::string& name) {
    bool refused = false;
    auto path = Vet(name, refused);
    if (path.ok()) return path;
    if (m.Logger) m.Logger->Errorf("%s: %s not run: %s", key_, name, path.error().Text());
    // The OR keeps an earlier refusal, so a later lookup failure cannot clear it.
    refused_ = refused_ || refused;
    return path;
}

result::Result<std::string> AppDiscovery::ProgramToRun(const std::string& name) {
    auto path = Allowed(name);
    // This "failed" is merged as is; a refusal just recorded caps only later "ok"s.
    if (!path.ok()) Score(types::DiscoveryScoreFailed);
    return path;
}

DiscoveryScoreStatus AppDiscovery::RunProgram(const std::string& name, std::vector<CmdArg> args,
                                              const connectors::TextCallback& callback,
                                              bool nonSystem) {
    auto path = ProgramToRun(name);
    if (!path.ok()) return types::DiscoveryScoreFailed;
    // The path goes in as a machine value, so the command-line check quotes or refuses it; the
    // command word stays empty, so the path is what runs.
    args.insert(args.begin(), CmdArg::Value(path.value()));
    return Exec(std::string(), std::move(args), callback, nonSystem);
}

DiscoveryScoreStatus AppDiscovery::RunProgramUnscored(const std::string& name,
                                                      std::vector<CmdArg> args,
                                                      const connectors::TextCallback& callback,
                                                      bool nonSystem) {
    auto path = Allowed(name);
    // Unlike RunProgram, nothing is scored here, though Allowed may still set refused_.
    if (!path.ok()) return types::DiscoveryScoreFailed;
    args.insert(args.begin(), CmdArg::Value(path.value()));
    windata::WinExec exec;
    exec.Args = std::move(args);
    exec.NonSystem = nonSystem;
    return Launch(exec, callback, "command not run");
}

bool AppDiscovery::Rejected(const std::string& output) {
    // "File not found" matches in any case; the path message matches only with its exact case.
    return output.empty() || utils::InStringIC(output, "File not found") ||
           output.find("The system cannot find the path specified") != std::string::npos;
}

bool AppDiscovery::StoringConfigs() const {
    return m.Settings && m.Settings->DiscoveryOptions.StoreApplicationsConfigFiles;
}

DiscoveryScoreStatus AppDiscovery::StoreConfig(types::BaseData& record, const std::string& name,
                                               const std::string& content, bool xml) {
    // With capture off, the record is left untouched and "ok" is returned.
    if (!StoringConfigs()) return types::DiscoveryScoreOK;
    if (m.Logger)
        m.Logger->Debugf("%s: captured %s, %d bytes", key_, name,
                         static_cast<int64_t>(content.size()));
    // The configured size limit and the map chosen by xml are passed on, and addConfigFile's
    // status is returned as it is.
    return record.addConfigFile(name, content, m.Settings->DiscoveryOptions.ConfigFileSizeLimit,
                                xml ? record.XMLConfigFiles : record.TextConfigFiles);
}

}  // namespace quillet::windows
