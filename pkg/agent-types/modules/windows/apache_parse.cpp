#include "pkg/agent-types/modules/windows/apache_parse.h"

#include <algorithm>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/agent-types/utils/winpath.h"

namespace quillet::windows {

namespace {

bool HasDrive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' &&
           ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
}

bool IsUnc(std::string_view p) {
    return p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/');
}

// WinClean that keeps a drive and the "\\" of a UNC path in front.
std::string CleanPath(std::string_view path) {
    std::string s = ApacheBackslashed(path);
    if (IsUnc(s)) return "\\\\" + utils::WinClean(std::string_view(s).substr(2));
    if (HasDrive(s)) {
        if (s.size() == 2) return s;
        return s.substr(0, 2) + utils::WinClean(std::string_view(s).substr(2));
    }
    return utils::WinClean(s);
}

// "//" as "/" and "\\" as "\" until none is left; a UNC prefix stays.
std::string CollapseSeparators(std::string path) {
    std::string prefix;
    if (IsUnc(path)) {
        prefix = path.substr(0, 2);
        path.erase(0, 2);
    }
    for (;;) {
        std::string next = utils::ReplaceAll(utils::ReplaceAll(path, "//", "/"), "\\\\", "\\");
        if (next == path) break;
        path = std::move(next);
    }
    return prefix + path;
}

std::string JoinFrom(const std::vector<std::string>& tokens, size_t first) {
    std::string out;
    for (size_t i = first; i < tokens.size(); ++i) {
        if (i > first) out += ' ';
        out += tokens[i];
    }
    return out;
}

}  // namespace

std::string ApacheTrimQuotes(std::string_view text) {
    size_t b = text.find_first_not_of("'\"");
    if (b == std::string_view::npos) return std::string();
    size_t e = text.find_last_not_of("'\"");
    return std::string(text.substr(b, e - b + 1));
}

std::string ApacheBackslashed(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

std::string ApacheInstallDir(std::string_view exe) {
    std::string dir = utils::WinDir(exe);
    constexpr std::string_view kBin = "\\bin";
    if (dir.size() >= kBin.size() &&
        utils::EqualFold(std::string_view(dir).substr(dir.size() - kBin.size()), kBin))
        dir.resize(dir.size() - kBin.size());
    return dir;
}

std::string ApachePathKey(std::string_view path, std::string_view drive) {
    std::string s = ApacheBackslashed(utils::TrimSpaceView(path));
    if (!s.empty() && s[0] == '\\' && !IsUnc(s) && HasDrive(drive))
        s = std::string(drive.substr(0, 2)) + s;
    return utils::ToLower(CleanPath(s));
}

std::string ApacheIncludePath(std::string_view path, std::string_view base) {
    const bool directory = !path.empty() && (path.back() == '/' || path.back() == '\\');
    std::string out;
    if ((!path.empty() && path[0] == '/') || HasDrive(path) || IsUnc(path)) {
        out = std::string(path);
    } else {
        out = CleanPath(std::string(base) + "\\" + std::string(path));
    }
    if (directory) {
        if (out.back() != '/' && out.back() != '\\') out += '\\';
        out += '*';
    }
    return CollapseSeparators(std::move(out));
}

bool ApacheConfFiles::Add(const std::string& path, std::string_view drive) {
    if (drive_.empty() && HasDrive(path)) drive_ = path.substr(0, 2);
    std::string key = ApachePathKey(path, HasDrive(drive) ? drive : std::string_view(drive_));
    auto [found, added] = byKey_.emplace(std::move(key), paths_.size());
    if (!added) {
        const size_t i = found->second;
        if (!read_[i] && !HasDrive(paths_[i]) && !IsUnc(paths_[i]) && HasDrive(path)) {
            byPath_.erase(paths_[i]);
            paths_[i] = path;
            byPath_.emplace(path, i);
        }
        return false;
    }
    byPath_.emplace(path, paths_.size());
    paths_.push_back(path);
    read_.push_back(false);
    return true;
}

std::string ApacheConfFiles::NextUnread() const {
    return firstUnread_ < paths_.size() ? paths_[firstUnread_] : std::string();
}

void ApacheConfFiles::MarkRead(const std::string& path) {
    auto found = byPath_.find(path);
    if (found == byPath_.end()) return;
    read_[found->second] = true;
    while (firstUnread_ < paths_.size() && read_[firstUnread_]) ++firstUnread_;
}

bool ApacheConfFiles::Has(const std::string& path) const {
    return byPath_.count(path) != 0;
}

std::vector<std::string> ApacheWords(std::string_view line) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::vector<std::string> words;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i == line.size()) return words;
        const char quote = line[i];
        if (quote == '"' || quote == '\'') {
            const size_t close = line.find(quote, i + 1);
            const size_t end = close == std::string_view::npos ? line.size() : close;
            words.emplace_back(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? end : close + 1;
            continue;
        }
        const size_t b = i;
        while (i < line.size() && !blank(line[i])) ++i;
        words.emplace_back(line.substr(b, i - b));
    }
}

void ApacheDiscoveryParseLine(types::WebServerData& record, const std::string& path,
                              std::string_view line, ApacheConfFiles& files,
                              const std::string& base, ApacheParseState& state,
                              ApacheVariables& variables) {
    if (!line.empty() && line[0] == '#') return;
    std::string_view trimmed = utils::TrimSpaceView(line);
    // An indented comment: no directive begins with "#".
    if (trimmed.empty() || trimmed[0] == '#') return;
    std::optional<std::string> expanded = variables.Expand(trimmed);
    if (!expanded) return;
    std::string_view text = *expanded;
    // A section's arguments end before its closing ">".
    if (!text.empty() && text[0] == '<')
        while (!text.empty() && text.back() == '>') text.remove_suffix(1);
    const std::vector<std::string> tokens = ApacheWords(text);
    if (tokens.empty()) return;
    const std::string& directive = tokens[0];
    const bool hasArg = tokens.size() > 1;

    // httpd reads directive names in any letter case.
    if (utils::EqualFold(directive, "Define") && hasArg) {
        // httpd refuses a Define of more than a name and a value.
        if (tokens.size() <= 3)
            variables.Define(tokens[1], tokens.size() == 3 ? std::optional<std::string>(tokens[2])
                                                           : std::nullopt);
        return;
    }
    if (utils::EqualFold(directive, "UnDefine") && hasArg) {
        variables.Undefine(tokens[1]);
        return;
    }
    if ((directive == "Include" || directive == "IncludeOptional") && hasArg) {
        std::string target = ApacheTrimQuotes(tokens[1]);
        if (target.empty()) return;
        files.Add(ApacheIncludePath(target, base), HasDrive(base) ? std::string_view(base) : path);
        return;
    }
    if (utils::HasPrefix(directive, "ServerRoot") && hasArg) {
        auto site = std::make_shared<types::WebSiteData>();
        site->Name = JoinFrom(tokens, 1);
        site->Description = path;
        if (state.mainBinding) site->Bindings.push_back(state.mainBinding);
        state.mainApp = std::make_shared<types::WebAppData>();
        site->Apps.push_back(state.mainApp);
        record.Sites.push_back(site);
        state.mainSite = site;
        return;
    }
    if (utils::HasPrefix(directive, "Listen") && hasArg) {
        state.mainBinding = std::make_shared<types::WebBindingData>();
        state.mainBinding->Binding = tokens[1];
        if (state.mainSite) state.mainSite->Bindings.push_back(state.mainBinding);
        return;
    }
    if (utils::HasPrefix(directive, "<VirtualHost") && hasArg) {
        auto site = std::make_shared<types::WebSiteData>();
        site->Name = path;
        site->Description = path;
        state.vhostBinding = std::make_shared<types::WebBindingData>();
        state.vhostBinding->Binding = tokens[1];
        site->Bindings.push_back(state.vhostBinding);
        state.vhostApp = std::make_shared<types::WebAppData>();
        site->Apps.push_back(state.vhostApp);
        record.Sites.push_back(site);
        state.vhostSite = site;
        return;
    }
    if (utils::HasPrefix(directive, "</VirtualHost")) {
        state.vhostSite = nullptr;
        state.vhostBinding = nullptr;
        return;
    }

    enum class Target { App, Site, Binding };
    static const std::vector<std::pair<std::string_view, Target>> table = {
        {"Alias", Target::App},
        {"WSGIScriptAlias", Target::App},
        {"DocumentRoot", Target::App},
        {"ServerName", Target::Site},
        {"ServerAdmin", Target::Site},
        {"ServerAlias", Target::Binding},
        {"SSLCertificateFile", Target::Binding},
        {"SSLCertificateKeyFile", Target::Binding}};
    auto entry = std::find_if(table.begin(), table.end(),
                              [&](const auto& e) { return e.first == directive; });
    if (entry == table.end() || !hasArg) return;
    const bool inVhost = state.vhostSite != nullptr;
    auto site = inVhost ? state.vhostSite : state.mainSite;
    auto app = inVhost ? state.vhostApp : state.mainApp;
    auto binding = inVhost ? state.vhostBinding : state.mainBinding;
    if (!site || (entry->second == Target::App && !app) ||
        (entry->second == Target::Binding && !binding))
        return;
    if (directive == "Alias" || directive == "WSGIScriptAlias") {
        auto virt = std::make_shared<types::WebVirtualData>();
        virt->WebPath = tokens[1];
        virt->PhysicalPath = JoinFrom(tokens, 2);
        app->Virts.push_back(virt);
    } else if (directive == "DocumentRoot") {
        app->WebPath = JoinFrom(tokens, 1);
        auto virt = std::make_shared<types::WebVirtualData>();
        virt->WebPath = "/";
        virt->PhysicalPath = app->WebPath;
        app->Virts.push_back(virt);
    } else if (directive == "ServerName") {
        site->Name = tokens[1];
    } else if (directive == "ServerAdmin") {
        site->ServerAdmin = tokens[1];
    } else if (directive == "ServerAlias") {
        binding->Host = tokens[1];
    } else if (directive == "SSLCertificateFile") {
        binding->Certificate = tokens[1];
    } else {
        binding->CertificateKey = tokens[1];
    }
}

}  // namespace quillet::windows
