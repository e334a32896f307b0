// The configuration files of one application component: the plain-text
// files of a directory given by the task, listed and read with cmd.

#include "pkg/agent-types/modules/windows/file_match.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/agent-types/utils/winpath.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::windows {

namespace {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

// Beyond this a captured file is not stored at all.
constexpr size_t kMaxComponentFileBytes = 16u * 1024 * 1024;

// The drive ("C:") or the UNC share ("\\server\share") that starts a path.
std::string VolumeName(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && unicode::AsciiLetter(path[0]))
        return path.substr(0, 2);
    if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
        size_t server = path.find('\\', 2);
        if (server == std::string::npos || server == 2) return std::string();
        size_t share = path.find('\\', server + 1);
        if (share == server + 1) return std::string();
        return path.substr(0, share);
    }
    return std::string();
}

}  // namespace

// The folders under a drive that hold the system rather than an application.
bool IsRefusedComponentFolder(const std::string& rel) {
    static const char* const kFolders[] = {
        "Program Files",   "Program Files (x86)", "ProgramData",       "Users",           "Windows",
        "Windows\\System", "Windows\\System32",   "Windows\\SysWOW64", "Windows\\WinSxS",
    };
    for (const char* folder : kFolders) {
        if (utils::EqualFold(rel, folder)) return true;
    }
    // Everything below the Windows directory belongs to the system as well.
    return rel.size() > 8 && utils::EqualFold(rel.substr(0, 8), "Windows\\");
}

// The path with "/" as "\", "." and ".." resolved and doubled and trailing
// separators dropped, its volume kept.
std::string CleanComponentDirectory(const std::string& dir, std::string& volume) {
    std::string path = utils::ReplaceAll(dir, "/", "\\");
    volume = VolumeName(path);
    std::string rest = path.substr(volume.size());
    if (!volume.empty() && rest.empty()) return volume + ".";
    return volume + utils::WinClean(rest);
}

std::string ComponentFileName(const std::string& line, const std::string& dir) {
    std::string name = line;
    if (line.size() > dir.size() && line[dir.size()] == '\\' &&
        utils::EqualFold(line.substr(0, dir.size()), dir)) {
        name.erase(0, dir.size());
    } else if (size_t at = name.find(dir); at != std::string::npos) {
        name.erase(at, dir.size());
    }
    if (!name.empty() && name.front() == '\\') name.erase(0, 1);
    return name;
}

namespace {

// The reading of one component's files: the directory checked and entered,
// its listing matched against the filter, and every matched file read; each
// failure scored partial on the component file list.
class ComponentFilesReader {
  public:
    ComponentFilesReader(windowsModule& m, const std::string& filter, const std::string& directory,
                         bool recursion, types::AppCompCfgData& out)
        : m_(m), filter_(filter), directory_(directory), recursion_(recursion), out_(out) {}

    void Read() {
        dir_ = CleanComponentDirectory(directory_, volume_);
        if (IsDriveRoot()) return;
        if (Refused()) {
            Partial();
            return;
        }
        if (!Enter()) {
            Partial();
            return;
        }
        m_.Connector->GetExecData(ListCommand(), false,
                                  [&](const std::string& listing) { return ReadListing(listing); });
    }

  private:
    void Partial() {
        m_.AddScore(false, types::DiscoveryScorePartial,
                    std::vector<types::DiscoveryQualityField>{types::ScoreKeyDeviceAppcompCfgList});
    }

    // A whole drive is no application's folder; nothing is scored for it.
    bool IsDriveRoot() {
        if (dir_ != volume_ + "\\") return false;
        if (m_.Logger)
            m_.Logger->Errorf(
                "AppCompCfg error: specified directory is a system drive and not an "
                "application folder: %s",
                dir_);
        return true;
    }

    // A system folder, or a name that cmd cannot be given safely.
    bool Refused() {
        bool refused = false;
        if (utils::HasPrefix(dir_, volume_ + "\\") &&
            IsRefusedComponentFolder(dir_.substr(volume_.size() + 1))) {
            if (m_.Logger)
                m_.Logger->Errorf(
                    "AppCompCfg error: specified directory is a system folder and not an "
                    "application folder: %s",
                    dir_);
            refused = true;
        }
        if (directory_.find('"') != std::string::npos) {
            if (m_.Logger)
                m_.Logger->Errorf("quotes in the appcomp cfg directory : %s, skipped", directory_);
            refused = true;
        } else if (directory_.find('%') != std::string::npos) {
            // cmd expands %...% even inside quotes: such a name is not given to it.
            if (m_.Logger)
                m_.Logger->Warningf(
                    "AppCompCfg directory %s not read: its name holds a percent sign, which cmd "
                    "cannot be given safely",
                    directory_);
            refused = true;
        }
        return refused;
    }

    // cmd changes into the directory; any output says why it could not.
    bool Enter() {
        enter_.Command = "cd";
        enter_.Args = {CmdArg::Literal("/d"), CmdArg::Value(directory_)};
        DiscoveryScoreStatus st =
            m_.Connector->GetExecData(enter_, false, [&](const std::string& o) {
                if (o.empty()) return DiscoveryScoreStatus(types::DiscoveryScoreOK);
                if (m_.Logger)
                    m_.Logger->Errorf("AppCompCfg error accessing config directory: %s", o);
                Partial();
                return DiscoveryScoreStatus(types::DiscoveryScorePartial);
            });
        return st == types::DiscoveryScoreOK;
    }

    // The directory's files, its sub-folders' too with recursion.
    windata::WinExec ListCommand() const {
        windata::WinExec list = enter_;
        list.Args.insert(list.Args.end(),
                         {CmdArg::Literal("&"), CmdArg::Literal("dir"), CmdArg::Literal("/b"),
                          CmdArg::Literal("/a-d"), CmdArg::Literal(recursion_ ? "/s" : "")});
        list.Output = platform::OutputText::Unicode;
        return list;
    }

    // Every listed file whose name matches the filter is read; a filter that
    // does not match as a pattern ends the listing.
    DiscoveryScoreStatus ReadListing(const std::string& listing) {
        if (listing.empty()) return DiscoveryScoreStatus(types::DiscoveryScoreOK);
        const std::string pattern = filter_.empty() ? "*" : filter_;
        for (const std::string& line :
             utils::Split(utils::ReplaceAll(listing, "\r\n", "\n"), "\n")) {
            std::string name = line;
            if (recursion_) {
                size_t at = line.find_last_of("\\/:*?\"<>|\r\n");
                if (at != std::string::npos) name = line.substr(at + 1);
            }
            auto matched = MatchFileName(pattern, name);
            if (!matched.ok()) {
                if (m_.Logger) m_.Logger->Errorf("AppCompCfg matching error: %+v", matched.error());
                Partial();
                return DiscoveryScoreStatus(types::DiscoveryScorePartial);
            }
            if (!matched.value()) continue;
            if (line.find('%') != std::string::npos) {
                if (m_.Logger)
                    m_.Logger->Warningf(
                        "AppCompCfg file %s not read: its name holds a percent sign, which "
                        "cmd cannot be given safely",
                        line);
                Partial();
                continue;
            }
            ReadFile(line);
        }
        return DiscoveryScoreStatus(types::DiscoveryScoreOK);
    }

    void ReadFile(const std::string& line) {
        windata::WinExec type = enter_;
        type.Args.insert(type.Args.end(),
                         {CmdArg::Literal("&"), CmdArg::Literal("type"), CmdArg::Value(line)});
        type.OutputSizeOnly = true;  // the file may hold passwords
        type.Output = platform::OutputText::FileBytes;
        m_.Connector->GetExecData(type, false,
                                  [&](const std::string& text) { return StoreFile(line, text); });
    }

    // A readable plain-text file of a size that can be stored is kept.
    DiscoveryScoreStatus StoreFile(const std::string& line, const std::string& text) {
        if (text.empty()) return DiscoveryScoreStatus(types::DiscoveryScoreOK);
        if (text == "Access is denied.") {
            if (m_.Logger)
                m_.Logger->Errorf("AppCompCfg matching error for file (%s): %+v", line, text);
            return DiscoveryScoreStatus(types::DiscoveryScoreOK);
        }
        if (text.size() > kMaxComponentFileBytes) {
            if (m_.Logger)
                m_.Logger->Errorf("AppCompCfg file (%s) of %d bytes is too large, skipped", line,
                                  static_cast<int64_t>(text.size()));
            return DiscoveryScoreStatus(types::DiscoveryScoreOK);
        }
        if (!SniffsAsPlainText(text)) return DiscoveryScoreStatus(types::DiscoveryScoreOK);
        out_.addConfigFile(ComponentFileName(line, dir_), text,
                           m_.Settings->DiscoveryOptions.ConfigFileSizeLimit, out_.TextConfigFiles);
        return DiscoveryScoreStatus(types::DiscoveryScoreOK);
    }

    windowsModule& m_;
    const std::string& filter_;
    const std::string& directory_;
    const bool recursion_;
    types::AppCompCfgData& out_;
    std::string volume_;
    std::string dir_;
    windata::WinExec enter_;
};

}  // namespace

void windowsModule::GetAppCompCfgs(const std::string& filter, const std::string& directory,
                                   bool recursion, types::AppCompCfgData& out) {
    GuardedStep([&] { ComponentFilesReader(*this, filter, directory, recursion, out).Read(); });
}

}  // namespace quillet::windows
