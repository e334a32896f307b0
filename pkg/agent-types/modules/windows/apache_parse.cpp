#include "pkg/agent-types/modules/windows/apache_parse.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/agent-types/utils/winpath.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"

namespace quillet::windows {

namespace {

bool HasDrive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && unicode::AsciiLetter(p[0]);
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

std::vector<std::string> ApacheConfLines(std::string_view text) {
    std::vector<std::string> out;
    std::string pending;
    bool continued = false;  // pending goes on with the next line
    for (std::string& line : utils::SplitLines(text)) {
        if (continued) {
            pending += line;
        } else {
            pending = std::move(line);
        }
        continued = false;
        if (pending.empty() || pending.back() != '\\') {
            out.push_back(std::move(pending));
            continue;
        }
        pending.pop_back();
        // A doubled backslash at the end is one backslash, the line complete.
        if (!pending.empty() && pending.back() == '\\') {
            out.push_back(std::move(pending));
            continue;
        }
        continued = true;
    }
    if (continued) out.push_back(std::move(pending));
    return out;
}

namespace {

using Words = std::vector<std::string>;

// The words of one configuration line, its ${NAME}s expanded first; none for
// a comment, an empty line or a line that the variables refuse.
Words LineWords(std::string_view line, ApacheVariables& variables) {
    if (!line.empty() && line[0] == '#') return {};
    std::string_view trimmed = utils::TrimSpaceView(line);
    // An indented comment: no directive begins with "#".
    if (trimmed.empty() || trimmed[0] == '#') return {};
    std::optional<std::string> expanded = variables.Expand(trimmed);
    if (!expanded) return {};
    std::string_view text = *expanded;
    // A section's arguments end before its closing ">".
    if (!text.empty() && text[0] == '<') text = unicode::TrimRightChars(text, ">");
    return ApacheWords(text);
}

// Define and UnDefine; false for any other line.
bool ApplyVariable(const Words& words, ApacheVariables& variables) {
    if (words.size() < 2) return false;
    if (unicode::AsciiEqualFold(words[0], "Define")) {
        // httpd refuses a Define of more than a name and a value.
        if (words.size() <= 3)
            variables.Define(
                words[1], words.size() == 3 ? std::optional<std::string>(words[2]) : std::nullopt);
        return true;
    }
    if (unicode::AsciiEqualFold(words[0], "UnDefine")) {
        variables.Undefine(words[1]);
        return true;
    }
    return false;
}

// Include and IncludeOptional: the file joins the table, read later; false
// for any other line.
bool AddInclude(const Words& words, ApacheConfFiles& files, const std::string& base,
                const std::string& path) {
    if ((!unicode::AsciiEqualFold(words[0], "Include") &&
         !unicode::AsciiEqualFold(words[0], "IncludeOptional")) ||
        words.size() < 2)
        return false;
    std::string target = utils::TrimChars(words[1], kApacheQuotes);
    if (!target.empty())
        files.Add(ApacheIncludePath(target, base), HasDrive(base) ? std::string_view(base) : path);
    return true;
}

// ServerRoot: the main site, named by the arguments, with the binding of the
// last Listen before it and a new application.
void OpenMainSite(types::WebServerData& record, const std::string& path, const Words& words,
                  ApacheParseState& state) {
    auto site = std::make_shared<types::WebSiteData>();
    site->Name = JoinFrom(words, 1);
    site->Description = path;
    if (state.mainBinding) site->Bindings.push_back(state.mainBinding);
    state.mainApp = std::make_shared<types::WebAppData>();
    site->Apps.push_back(state.mainApp);
    record.Sites.push_back(site);
    state.mainSite = site;
}

// Listen: the main binding, added to the main site when there is one.
void AddMainBinding(types::WebServerData&, const std::string&, const Words& words,
                    ApacheParseState& state) {
    state.mainBinding = std::make_shared<types::WebBindingData>();
    state.mainBinding->Binding = words[1];
    if (state.mainSite) state.mainSite->Bindings.push_back(state.mainBinding);
}

// <VirtualHost: a site named by the file, with the address as its binding
// and a new application.
void OpenVirtualHost(types::WebServerData& record, const std::string& path, const Words& words,
                     ApacheParseState& state) {
    auto site = std::make_shared<types::WebSiteData>();
    site->Name = path;
    site->Description = path;
    state.vhostBinding = std::make_shared<types::WebBindingData>();
    state.vhostBinding->Binding = words[1];
    site->Bindings.push_back(state.vhostBinding);
    state.vhostApp = std::make_shared<types::WebAppData>();
    site->Apps.push_back(state.vhostApp);
    record.Sites.push_back(site);
    state.vhostSite = site;
}

// </VirtualHost: the settings after it go to the main site again (the
// application stays until the next virtual host opens).
void CloseVirtualHost(types::WebServerData&, const std::string&, const Words&,
                      ApacheParseState& state) {
    state.vhostSite = nullptr;
    state.vhostBinding = nullptr;
}

// The directives of the sites' structure, matched by the beginning of their
// names (so "ListenBacklog" is a "Listen"), in any letter case; the first
// entry that matches applies. False when none does.
bool ApplyStructure(types::WebServerData& record, const std::string& path, const Words& words,
                    ApacheParseState& state) {
    using Apply =
        void (*)(types::WebServerData&, const std::string&, const Words&, ApacheParseState&);
    static const struct {
        std::string_view prefix;
        bool needsArgument;
        Apply apply;
    } kStructure[] = {{"ServerRoot", true, OpenMainSite},
                      {"Listen", true, AddMainBinding},
                      {"<VirtualHost", true, OpenVirtualHost},
                      {"</VirtualHost", false, CloseVirtualHost}};
    for (const auto& entry : kStructure) {
        if (!unicode::AsciiHasPrefixFold(words[0], entry.prefix) ||
            (entry.needsArgument && words.size() < 2))
            continue;
        entry.apply(record, path, words, state);
        return true;
    }
    return false;
}

// The site, application and binding that a setting goes to: the open virtual
// host's, else the main server's.
struct Current {
    std::shared_ptr<types::WebSiteData> site;
    std::shared_ptr<types::WebAppData> app;
    std::shared_ptr<types::WebBindingData> binding;
};

Current CurrentOf(const ApacheParseState& state) {
    if (state.vhostSite) return {state.vhostSite, state.vhostApp, state.vhostBinding};
    return {state.mainSite, state.mainApp, state.mainBinding};
}

// Alias and WSGIScriptAlias: a virtual directory, its physical path the
// words after the web path.
void AddVirtual(const Current& at, const Words& words) {
    auto virt = std::make_shared<types::WebVirtualData>();
    virt->WebPath = words[1];
    virt->PhysicalPath = JoinFrom(words, 2);
    at.app->Virts.push_back(virt);
}

// DocumentRoot: the application's path, and the virtual directory "/".
void SetDocumentRoot(const Current& at, const Words& words) {
    at.app->WebPath = JoinFrom(words, 1);
    auto virt = std::make_shared<types::WebVirtualData>();
    virt->WebPath = "/";
    virt->PhysicalPath = at.app->WebPath;
    at.app->Virts.push_back(virt);
}

// The settings of the current site (whole names in any letter case, with an
// argument): what each needs besides the site, and what it sets. A setting
// with nowhere to go is passed over.
void ApplySetting(const Words& words, const ApacheParseState& state) {
    enum class Needs { Site, App, Binding };
    static const struct {
        std::string_view directive;
        Needs needs;
        void (*apply)(const Current&, const Words&);
    } kSettings[] = {
        {"Alias", Needs::App, AddVirtual},
        {"WSGIScriptAlias", Needs::App, AddVirtual},
        {"DocumentRoot", Needs::App, SetDocumentRoot},
        {"ServerName", Needs::Site,
         [](const Current& at, const Words& w) { at.site->Name = w[1]; }},
        {"ServerAdmin", Needs::Site,
         [](const Current& at, const Words& w) { at.site->ServerAdmin = w[1]; }},
        {"ServerAlias", Needs::Binding,
         [](const Current& at, const Words& w) { at.binding->Host = w[1]; }},
        {"SSLCertificateFile", Needs::Binding,
         [](const Current& at, const Words& w) { at.binding->Certificate = w[1]; }},
        {"SSLCertificateKeyFile", Needs::Binding,
         [](const Current& at, const Words& w) { at.binding->CertificateKey = w[1]; }},
    };
    if (words.size() < 2) return;
    const auto* entry =
        std::find_if(std::begin(kSettings), std::end(kSettings),
                     [&](const auto& e) { return unicode::AsciiEqualFold(e.directive, words[0]); });
    if (entry == std::end(kSettings)) return;
    const Current at = CurrentOf(state);
    if (!at.site || (entry->needs == Needs::App && !at.app) ||
        (entry->needs == Needs::Binding && !at.binding))
        return;
    entry->apply(at, words);
}

}  // namespace

void ApacheDiscoveryParseLine(types::WebServerData& record, const std::string& path,
                              std::string_view line, ApacheConfFiles& files,
                              const std::string& base, ApacheParseState& state,
                              ApacheVariables& variables) {
    const Words words = LineWords(line, variables);
    if (words.empty()) return;
    if (ApplyVariable(words, variables)) return;
    if (AddInclude(words, files, base, path)) return;
    if (ApplyStructure(record, path, words, state)) return;
    ApplySetting(words, state);
}

}  // namespace quillet::windows
