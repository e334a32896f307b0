// Cutting the task scheduler's XML and CSV listings.
#include "pkg/agent-types/modules/windows/schedules.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

namespace {

// The length of a <Tasks> wrapper tag (opening or closing) at the start of
// the text, or 0.
size_t WrapperTag(std::string_view text) {
    for (std::string_view tag : {std::string_view("<Tasks"), std::string_view("</Tasks")}) {
        if (!utils::HasPrefix(text, tag) || text.size() == tag.size()) continue;
        char next = text[tag.size()];
        if (next != '>' && next != '/' && next != ' ' && next != '\t' && next != '\r' &&
            next != '\n')
            continue;
        size_t end = text.find('>');
        return end == std::string_view::npos ? text.size() : end + 1;
    }
    return 0;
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

// Tasks are cut at their name comments ("<!-- \folder\name -->") and at XML
// declarations that follow a task, wherever they stand: a task's last line
// may lack its line break, so the next marker can share its line.
bool CutScheduleTasks(const std::string& listing, std::vector<types::XMLTask>& out) {
    if (utils::SplitLinesAndRemoveEmpty(listing).size() <= 2) return false;
    std::string name, text;
    auto close = [&] {
        std::string t = utils::TrimSpace(text);
        if (!t.empty()) {
            out.push_back({name, t});
            name.clear();
        }
        text.clear();
    };
    std::string_view rest = listing;
    while (!rest.empty()) {
        size_t lt = rest.find('<');
        if (lt == std::string_view::npos) {
            text += rest;
            break;
        }
        text += rest.substr(0, lt);
        rest.remove_prefix(lt);
        if (utils::HasPrefix(rest, "<?xml")) {
            size_t end = rest.find("?>");
            if (end == std::string_view::npos) break;
            if (!utils::IsBlank(text)) close();
            rest.remove_prefix(end + 2);
            continue;
        }
        if (utils::HasPrefix(rest, "<!--")) {
            size_t end = rest.find("-->", 4);
            if (end == std::string_view::npos) {
                text += rest;
                break;
            }
            std::string inner = utils::TrimSpace(rest.substr(4, end - 4));
            if (utils::HasPrefix(inner, "\\")) {
                close();
                name = inner;
            } else {
                text += rest.substr(0, end + 3);
            }
            rest.remove_prefix(end + 3);
            continue;
        }
        if (size_t n = WrapperTag(rest)) {
            rest.remove_prefix(n);
            continue;
        }
        text += '<';
        rest.remove_prefix(1);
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
