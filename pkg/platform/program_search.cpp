/*
 * Turns PATH and PATHEXT text into the ordered file paths to try for a program name, touching no
 * files. The path is split at unquoted semicolons and the extension list falls back to
 * kDefaultPathExt when empty; directories that are not absolute are dropped before names are
 * joined.
 */
#include "pkg/platform/program_search.h"

#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::platform {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// "C:\dir" or "\\server\share\dir": the same directory wherever the agent runs.
bool IsAbsoluteDirectory(std::string_view dir) {
    // C: or C:dir is drive-relative and fails; two leading separators and at least one more
    // character count as UNC.
    if (dir.size() >= 3 && dir[1] == ':' && IsSeparator(dir[2])) {
        return unicode::AsciiLetter(dir[0]);
    }
    return dir.size() > 2 && IsSeparator(dir[0]) && IsSeparator(dir[1]);
}

// The extension of the last element of a name ("" when it has none).
std::string_view Extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    // A separator after the dot puts it in a directory name: a.b\c has none, x\tool.cmd gives
    // .cmd, dot included.
    const size_t sep = name.find_last_of("\\/");
    if (sep != std::string_view::npos && sep > dot) return {};
    return name.substr(dot);
}

std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> out;
    size_t start = 0;
    // The <= takes text after the last semicolon; a;;b; gives a and b, an empty list gives none.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        if (end > start) out.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

std::vector<std::string> SearchPathDirectories(std::string_view path) {
    std::vector<std::string> out;
    std::string entry;
    bool quoted = false;
    for (char c : path) {
        if (c == '"') {
            // Quotes only toggle and are never kept; an unclosed quote keeps the rest as one
            // entry.
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            if (!entry.empty()) out.push_back(std::move(entry));
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    if (!entry.empty()) out.push_back(std::move(entry));
    return out;
}

std::vector<std::string> SearchExtensions(std::string_view pathext) {
    std::vector<std::string> out = SplitList(pathext);
    if (out.empty()) out = SplitList(kDefaultPathExt);
    return out;
}

std::vector<std::string> ProgramSearchCandidates(std::string_view name, std::string_view path,
                                                 std::string_view pathext) {
    std::vector<std::string> out;
    if (name.empty()) return out;
    const std::vector<std::string> extensions = SearchExtensions(pathext);
    bool asGiven = false;
    if (std::string_view ext = Extension(name); !ext.empty()) {
        // tool.CMD with .CMD listed is tried as given first; case is ignored.
        for (const auto& e : extensions) asGiven = asGiven || unicode::AsciiEqualFold(ext, e);
    }
    for (std::string dir : SearchPathDirectories(path)) {
        if (!IsAbsoluteDirectory(dir)) continue;
        if (!IsSeparator(dir.back())) dir.push_back('\\');
        dir.append(name);
        if (asGiven) out.push_back(dir);
        for (const auto& e : extensions) out.push_back(dir + e);
    }
    return out;
}

}  // namespace quillet::platform
