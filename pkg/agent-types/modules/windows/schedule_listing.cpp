// Cutting the task scheduler's XML and CSV listings.
#include "pkg/agent-types/modules/windows/schedules.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

namespace {

bool IsTaskComment(const std::string& line) {
    return utils::HasPrefix(line, "<!-- \\");
}

bool IsWrapper(const std::string& line) {
    return line == "<Tasks>" || line == "</Tasks>" ||
           (utils::HasPrefix(line, "<Tasks ") && utils::HasSuffix(line, ">"));
}

// The line without leading XML declarations.
std::string WithoutDeclaration(std::string line) {
    while (utils::HasPrefix(line, "<?xml")) {
        size_t end = line.find("?>");
        if (end == std::string::npos) return {};
        line = utils::TrimSpace(std::string_view(line).substr(end + 2));
    }
    return line;
}

// Go's lenient CSV reading of one line: fields at commas, a quoted field
// ending at a quote before a comma or the end, "" inside it standing for ".
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    for (;;) {
        std::string f;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) break;
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        f += '"';
                        i += 2;
                        continue;
                    }
                    if (i + 1 >= line.size() || line[i + 1] == ',') {
                        ++i;
                        break;
                    }
                }
                f += line[i++];
            }
            // Text after the closing quote belongs to the field.
            while (i < line.size() && line[i] != ',') f += line[i++];
        } else {
            while (i < line.size() && line[i] != ',') f += line[i++];
        }
        fields.push_back(std::move(f));
        if (i >= line.size()) break;
        ++i;  // the comma
    }
    return fields;
}

// The line re-quoted so that quotes inside a field reach the reader doubled.
std::string Requote(const std::string& line) {
    std::vector<std::string> pieces = utils::Split(line, "\",\"");
    if (!pieces.empty() && !pieces.front().empty() && pieces.front().front() == '"')
        pieces.front().erase(0, 1);
    if (pieces.size() >= 2 && !pieces.back().empty() && pieces.back().back() == '"')
        pieces.back().pop_back();
    std::string out = "\"";
    for (const std::string& p : pieces) out += utils::ReplaceAll(p, "\"", "\"\"") + "\",\"";
    return out + "\"";
}

}  // namespace

bool CutScheduleTasks(const std::string& listing, std::vector<types::XMLTask>& out) {
    std::vector<std::string> lines = utils::SplitLinesAndRemoveEmpty(listing);
    if (lines.size() <= 2) return false;
    std::string name, text;
    auto close = [&] {
        std::string t = utils::TrimSpace(text);
        if (!t.empty()) out.push_back({name, t});
        text.clear();
    };
    for (const std::string& raw : lines) {
        std::string line = WithoutDeclaration(raw);
        if (line.empty() || IsWrapper(line)) continue;
        if (IsTaskComment(line)) {
            close();
            name =
                utils::TrimSpace(utils::ReplaceAll(utils::ReplaceAll(line, "<!--", ""), "-->", ""));
            continue;
        }
        text += line;
    }
    close();
    return true;
}

types::DiscoveryScoreStatus ReadTaskCsv(const std::string& listing,
                                        std::vector<types::TaskCsv>& out) {
    std::string text = utils::ReplaceAll(listing, "\r\n", "\n");
    size_t width = 0;
    for (const std::string& raw : utils::Split(text, "\n")) {
        std::vector<std::string> f = CsvFields(Requote(raw));
        bool blank = true;
        for (const std::string& x : f) blank = blank && utils::IsBlank(x);
        if (blank) continue;
        if (width == 0) width = f.size();
        if (f.size() != width) return types::DiscoveryScoreFailed;
        if (f.size() > 10) out.push_back({f[1], f[10]});
    }
    return types::DiscoveryScoreOK;
}

}  // namespace quillet::windows
