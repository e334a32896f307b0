// The configuration texts of MySQL and MongoDB, read as their servers read
// them: the option file of the MySQL server, and the YAML configuration of
// mongod or its older "name = value" form.
#include <cstdint>
#include <string_view>
#include <vector>

#include "pkg/agent-types/modules/windows/db_discovery.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::windows {

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// --- MySQL option files -------------------------------------------------

// The line up to a "#" that stands outside quotes. Inside quotes a backslash
// protects the character after it.
std::string_view CutOptionComment(std::string_view line) {
    char quote = 0;
    bool escaped = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if ((c == '\'' || c == '"') && !escaped) {
            if (!quote)
                quote = c;
            else if (quote == c)
                quote = 0;
        }
        if (!quote && c == '#') return line.substr(0, i);
        escaped = quote && c == '\\' && !escaped;
    }
    return line;
}

// A value without its enclosing quotes (the same quote at both ends) and
// with the escapes \b \t \n \r \s \" \' \\ undone; a backslash before any
// other character, or at the end, stays as it is.
std::string OptionValue(std::string_view value) {
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char c = value[++i];
        switch (c) {
            case 'b':
                out += '\b';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 's':
                out += ' ';
                break;
            case '"':
            case '\'':
            case '\\':
                out += c;
                break;
            default:
                out += '\\';
                out += c;
        }
    }
    return out;
}

// --- mongod configuration -------------------------------------------------

// A value of the YAML form under its key's full path ("net.port"), or of the
// older form under its name ("port").
void Take(DbConfigFacts& facts, std::string_view key, std::string value, bool yaml) {
    if (value.empty()) return;
    if (key == (yaml ? "net.port" : "port"))
        facts.port = std::move(value);
    else if (key == (yaml ? "net.bindIp" : "bind_ip"))
        facts.bindIp = std::move(value);
    else if (key == (yaml ? "storage.dbPath" : "dbpath"))
        facts.dataPath = std::move(value);
}

// A path longer than any option of mongod stands for every such path, which
// names no option, so that deep nesting keeps short paths.
constexpr size_t kMaxKeyPath = 256;
constexpr std::string_view kDeepPath = "\x01";

std::string JoinPath(const std::string& parent, std::string_view key) {
    if (parent == kDeepPath) return parent;
    if (parent.size() + 1 + key.size() > kMaxKeyPath) return std::string(kDeepPath);
    return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

bool HexRune(std::string_view digits, uint32_t& rune) {
    const std::optional<uint64_t> v =
        unicode::ParseInteger<uint64_t>(digits, {.sign = unicode::Sign::None, .base = 16});
    if (v) rune = static_cast<uint32_t>(*v);
    return v.has_value();
}

// A quoted YAML scalar that starts at t[i] (a single or double quote) and
// ends before limit. A line break inside it reads as one blank. Answers
// false when it does not close; i is then left after the scalar.
bool QuotedScalar(std::string_view t, size_t& i, size_t limit, std::string& out) {
    const char quote = t[i++];
    out.clear();
    while (i < limit) {
        char c = t[i];
        if (c == quote) {
            if (quote == '\'' && i + 1 < limit && t[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        if (c == '\n' || c == '\r') {
            out.resize(unicode::TrimRightChars(out, " \t").size());
            while (i < limit && Blank(t[i])) ++i;
            out += ' ';
            continue;
        }
        if (quote == '"' && c == '\\' && i + 1 < limit) {
            const char e = t[i + 1];
            i += 2;
            size_t hex = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
            uint32_t rune = 0;
            if (hex && i + hex <= limit && HexRune(t.substr(i, hex), rune)) {
                unicode::AppendRune(out, static_cast<char32_t>(rune));
                i += hex;
                continue;
            }
            switch (e) {
                case '0':
                    out += '\0';
                    break;
                case 't':
                case '\t':
                    out += '\t';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case ' ':
                    out += ' ';
                    break;
                case '"':
                case '/':
                case '\\':
                    out += e;
                    break;
                default:
                    out += '\\';
                    out += e;
            }
            continue;
        }
        out += c;
        ++i;
    }
    return false;
}

bool FlowIndicator(char c) {
    return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

// Reads the flow collection ("{...}" or "[...]") that starts at t[i], the
// value of the key at path prefix: the scalar values of its mappings, at any
// depth, under their full paths. Answers the position after its closing
// bracket, or the end of the text.
size_t FlowCollection(std::string_view t, size_t i, const std::string& prefix,
                      DbConfigFacts& facts) {
    enum class Want { Key, Colon, Value, Next } want = Want::Key;
    std::string open;                // the brackets still open, innermost last
    std::vector<std::string> paths;  // the path of each, innermost last
    std::string key;
    std::string scalar;
    while (i < t.size()) {
        const char c = t[i];
        if (Blank(c)) {
            ++i;
            continue;
        }
        if (c == '#' && (i == 0 || Blank(t[i - 1]))) {
            while (i < t.size() && t[i] != '\n') ++i;
            continue;
        }
        if (c == '{' || c == '[') {
            // The value of a key nests under it; an entry of a sequence
            // under the sequence's path.
            paths.push_back(open.empty() ? prefix
                            : open.back() == '{' && want == Want::Value
                                ? JoinPath(paths.back(), key)
                                : paths.back());
            open += c;
            want = c == '{' ? Want::Key : Want::Value;
            key.clear();
            ++i;
            continue;
        }
        if (c == '}' || c == ']') {
            if (!open.empty()) {
                open.pop_back();
                paths.pop_back();
            }
            ++i;
            if (open.empty()) return i;
            want = Want::Next;
            continue;
        }
        if (c == ',') {
            want = open.back() == '{' ? Want::Key : Want::Value;
            key.clear();
            ++i;
            continue;
        }
        if (c == ':' && (want == Want::Colon || want == Want::Key)) {
            want = Want::Value;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            QuotedScalar(t, i, t.size(), scalar);
        } else {
            // A plain scalar ends at a flow indicator, at ": " and at " #".
            size_t b = i;
            while (i < t.size() && !FlowIndicator(t[i]) && t[i] != '\n' &&
                   !(t[i] == ':' &&
                     (i + 1 == t.size() || Blank(t[i + 1]) || FlowIndicator(t[i + 1]))) &&
                   !(t[i] == '#' && Blank(t[i - 1])))
                ++i;
            scalar.assign(utils::TrimRightAsciiSpace(t.substr(b, i - b)));
            if (i == b) {
                ++i;  // a stray ":" where no key or value is due
                continue;
            }
        }
        if (open.back() == '{' && want == Want::Key) {
            key = scalar;
            want = Want::Colon;
        } else if (open.back() == '{' && want == Want::Value) {
            Take(facts, JoinPath(paths.back(), key), scalar, true);
            want = Want::Next;
        } else {
            want = Want::Next;
        }
    }
    return i;
}

// The first position from i on, before eol, that holds neither a space nor a
// tab (eol when there is none).
size_t SkipSpaces(std::string_view t, size_t i, size_t eol) {
    while (i < eol && (t[i] == ' ' || t[i] == '\t')) ++i;
    return i;
}

// The start of the line after the one that holds position end, or the end of
// the text.
size_t NextLine(std::string_view t, size_t end) {
    const size_t lineEnd = t.find('\n', end);
    return lineEnd == std::string_view::npos ? t.size() : lineEnd + 1;
}

// The key of a block mapping line and the position after its ":" (a colon
// followed by a blank or the end of the line); false for other lines.
bool MappingKey(std::string_view t, size_t& i, size_t eol, std::string& key) {
    if (t[i] == '"' || t[i] == '\'') {
        if (!QuotedScalar(t, i, eol, key)) return false;
        i = SkipSpaces(t, i, eol);
        if (i >= eol || t[i] != ':') return false;
        ++i;
        return true;
    }
    for (size_t j = i; j < eol; ++j) {
        if (t[j] == '#' && j > i && Blank(t[j - 1])) return false;
        if (t[j] == ':' && (j + 1 == eol || Blank(t[j + 1]))) {
            key.assign(utils::TrimRightAsciiSpace(t.substr(i, j - i)));
            i = j + 1;
            return true;
        }
    }
    return false;
}

// The quoted or plain scalar at t[pos], before eol, as the value at path.
void TakeScalar(std::string_view t, size_t pos, size_t eol, const std::string& path,
                DbConfigFacts& facts) {
    std::string value;
    if (t[pos] == '"' || t[pos] == '\'') {
        if (QuotedScalar(t, pos, eol, value)) Take(facts, path, value, true);
        return;
    }
    std::string_view plain = t.substr(pos, eol - pos);
    for (size_t j = 1; j < plain.size(); ++j) {
        if (plain[j] == '#' && Blank(plain[j - 1])) {
            plain = plain.substr(0, j);
            break;
        }
    }
    Take(facts, path, std::string(utils::TrimAsciiSpaceView(plain)), true);
}

bool OldForm(std::string_view t) {
    // mongod reads a file as YAML when it is a mapping; otherwise in the
    // older form. The first line that holds something tells which.
    size_t i = 0;
    while (i < t.size()) {
        size_t eol = t.find('\n', i);
        if (eol == std::string_view::npos) eol = t.size();
        std::string_view line = utils::TrimAsciiSpaceView(t.substr(i, eol - i));
        size_t at = i + static_cast<size_t>(line.data() - (t.data() + i));
        i = eol + 1;
        if (line.empty() || line.front() == '#' || line.front() == '%' ||
            line.substr(0, 3) == "---")
            continue;
        if (line.front() == '{') return false;
        std::string key;
        size_t pos = at;
        if (MappingKey(t, pos, at + line.size(), key)) return false;
        return line.find('=') != std::string_view::npos;
    }
    return false;
}

// The older form: "name = value" lines, "#" to the end of a line a comment,
// "[section]" heads that prefix the names after them.
DbConfigFacts ParseMongoOldForm(std::string_view t) {
    DbConfigFacts facts;
    std::string prefix;
    for (const auto& raw : utils::SplitLines(t)) {
        std::string_view line = raw;
        line = utils::TrimAsciiSpaceView(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            prefix = std::string(utils::TrimAsciiSpaceView(line.substr(1, line.size() - 2))) + ".";
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name = prefix + std::string(utils::TrimAsciiSpaceView(line.substr(0, eq)));
        Take(facts, name, std::string(utils::TrimAsciiSpaceView(line.substr(eq + 1))), false);
    }
    return facts;
}

}  // namespace

DbConfigFacts ParseMyIni(const std::string& text) {
    DbConfigFacts facts;
    bool inSection = false;
    for (const auto& raw : utils::SplitLines(text)) {
        std::string_view line = utils::TrimLeftAsciiSpace(raw);
        // Comments, empty lines and the !include directives (whose files
        // are not followed).
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '!')
            continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            const std::string group =
                close == std::string_view::npos
                    ? std::string()
                    : utils::ToLower(utils::TrimRightAsciiSpace(line.substr(1, close - 1)));
            // A MariaDB server reads its own two groups as well.
            inSection =
                group == "mysqld" || group == "server" || group == "mariadb" || group == "mariadbd";
            continue;
        }
        if (!inSection) continue;
        line = CutOptionComment(line);
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;  // an option without a value
        std::string_view key = utils::TrimRightAsciiSpace(line.substr(0, eq));
        // "loose-" asks only that an option the server does not know be no
        // error: the option is the name after it.
        if (key.size() > 6 && key.substr(0, 5) == "loose" && (key[5] == '-' || key[5] == '_'))
            key.remove_prefix(6);
        std::string value = OptionValue(utils::TrimAsciiSpaceView(line.substr(eq + 1)));
        if (value.empty()) continue;
        if (key == "datadir") facts.dataPath = value;
        if (key == "port") facts.port = value;
    }
    return facts;
}

DbConfigFacts ParseMongoConfig(const std::string& input) {
    const std::string text = utils::ReplaceAll(input, "\r\n", "\n");
    const std::string_view t = text;
    if (OldForm(t)) return ParseMongoOldForm(t);
    DbConfigFacts facts;
    // The keys that hold the line being read, by the column of each (the
    // innermost last): a line belongs to those less indented than its key.
    struct Parent {
        size_t column;
        std::string path;
    };
    std::vector<Parent> parents;
    // A key with nothing after its colon: a deeper line that is no key gives
    // its value.
    bool pending = false;
    // Block scalars ("|", ">") run over the lines indented deeper than the
    // line that opens them; their text is no key.
    bool inBlock = false;
    size_t blockIndent = 0;
    size_t i = 0;
    while (i < t.size()) {
        size_t eol = t.find('\n', i);
        if (eol == std::string_view::npos) eol = t.size();
        size_t next = eol + 1;
        size_t at = SkipSpaces(t, i, eol);
        const size_t indent = at - i;
        const bool empty = at == eol || t[at] == '\r';
        if (inBlock && (empty || indent > blockIndent)) {
            i = next;
            continue;
        }
        inBlock = false;
        std::string_view content = utils::TrimRightAsciiSpace(t.substr(at, eol - at));
        if (content.empty() || content.front() == '#' || content.front() == '%' ||
            content == "---" || content == "..." || content.substr(0, 4) == "--- ") {
            i = next;
            continue;
        }
        // The line after a key without a value, deeper than it, and neither
        // a key, an entry of a sequence nor a collection: the key's value.
        const bool wasPending = pending;
        pending = false;
        std::string key;
        size_t pos = at;
        const bool isKey = MappingKey(t, pos, eol, key);
        const char first = t[at];
        if (wasPending && indent > parents.back().column && !isKey &&
            !(first == '-' && (at + 1 == eol || Blank(t[at + 1]))) && first != '{' &&
            first != '[') {
            if (first == '|' || first == '>') {
                inBlock = true;
                blockIndent = indent;
            } else {
                TakeScalar(t, at, eol, parents.back().path, facts);
            }
            i = next;
            continue;
        }
        // Entries of a block sequence ("- key: value") read as mapping lines.
        while (at < eol && t[at] == '-' && (at + 1 == eol || Blank(t[at + 1]))) {
            at = SkipSpaces(t, at + 1, eol);
        }
        const size_t column = at - i;
        while (!parents.empty() && parents.back().column >= column) parents.pop_back();
        const std::string prefix = parents.empty() ? std::string() : parents.back().path;
        if (at < eol && (t[at] == '{' || t[at] == '[')) {
            i = NextLine(t, FlowCollection(t, at, prefix, facts));
            continue;
        }
        pos = at;
        if (at >= eol || !MappingKey(t, pos, eol, key)) {
            i = next;
            continue;
        }
        const std::string path = JoinPath(prefix, key);
        pos = SkipSpaces(t, pos, eol);
        if (pos >= eol || t[pos] == '#') {
            // A nested mapping or the value follows.
            parents.push_back({column, path});
            pending = true;
            i = next;
            continue;
        }
        const char c = t[pos];
        if (c == '{' || c == '[') {
            i = NextLine(t, FlowCollection(t, pos, path, facts));
            continue;
        }
        if (c == '|' || c == '>') {
            inBlock = true;
            blockIndent = indent;
            i = next;
            continue;
        }
        TakeScalar(t, pos, eol, path, facts);
        i = next;
    }
    return facts;
}

}  // namespace quillet::windows
