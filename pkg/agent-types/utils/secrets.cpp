#include "pkg/agent-types/utils/secrets.h"

#include <algorithm>
#include <cstdint>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/text_search.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::utils {

namespace {

constexpr std::string_view kMarker = "<secret>";

bool AlnumAscii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool AlphaAscii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

bool Space(char c) {
    return Blank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool NameChar(char c) {
    return AlnumAscii(c) || c == '_' || c == '-' || c == '.';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsNoCase(std::string_view text, size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (LowerAscii(text[at + i]) != word[i]) return false;
    return true;
}

// Bytes of the text to be masked, one flag per byte.
using Cover = std::vector<bool>;

void CoverRange(Cover& cover, size_t begin, size_t end) {
    for (size_t i = begin; i < end && i < cover.size(); ++i) cover[i] = true;
}

// The query-escaped form with its hex digits in lower case (%2f for "/").
std::string LowerHexEscapes(std::string escaped) {
    for (size_t i = 0; i + 2 < escaped.size(); ++i) {
        if (escaped[i] != '%') continue;
        escaped[i + 1] = LowerAscii(escaped[i + 1]);
        escaped[i + 2] = LowerAscii(escaped[i + 2]);
        i += 2;
    }
    return escaped;
}

// The secret as a JSON text may write it: every character outside ASCII as
// \uXXXX (a surrogate pair above U+FFFF), hex digits in the given case.
std::string JsonUnicodeEscapes(std::string_view text, bool upper) {
    const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    auto unit = [&](uint32_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
    };
    for (size_t i = 0; i < text.size();) {
        const unicode::DecodedRune d = unicode::DecodeRune(text, i);
        if (!d.valid || d.rune < 0x80) {
            out.append(text.substr(i, d.size));
        } else if (d.rune >= 0x10000) {
            const uint32_t v = static_cast<uint32_t>(d.rune) - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(static_cast<uint32_t>(d.rune));
        }
        i += d.size;
    }
    return out;
}

std::vector<std::string> SecretForms(const std::vector<std::string>& secrets) {
    std::vector<std::string> forms;
    for (const auto& s : secrets) {
        if (s.empty()) continue;
        forms.push_back(s);
        forms.push_back(ShellQuote(s));
        forms.push_back(QueryEscape(s));
        forms.push_back(LowerHexEscapes(QueryEscape(s)));
        forms.push_back(JsonUnicodeEscapes(s, false));
        forms.push_back(JsonUnicodeEscapes(s, true));
    }
    return forms;
}

// The offset in a written text of each byte of the text as read from it.
// The offsets are kept as the runs in which they move in step with the read
// text (or stay on one escape), not one per byte: a report of megabytes has
// few escapes, and a table of every byte would cost eight times the report.
class OffsetMap {
  public:
    // Read byte `read` stands for written byte `written`; with step 0 it and
    // the bytes after it stand for the same written byte.
    void Note(size_t read, size_t written, size_t step) {
        if (!runs_.empty()) {
            const Run& last = runs_.back();
            if (last.step == step && last.written + step * (read - last.read) == written) return;
        }
        runs_.push_back({read, written, step});
    }
    // The written offset of read byte i (runs_ starts at 0).
    size_t operator[](size_t i) const {
        auto it = std::upper_bound(runs_.begin(), runs_.end(), i,
                                   [](size_t v, const Run& r) { return v < r.read; });
        const Run& r = *std::prev(it);
        return r.written + r.step * (i - r.read);
    }
    bool empty() const { return runs_.empty(); }

  private:
    struct Run {
        size_t read;
        size_t written;
        size_t step;
    };
    std::vector<Run> runs_;
};

// Every occurrence of a form in text, all forms in one pass; at maps each
// byte of text to the byte of the written text it was read from (identity
// when empty).
void CoverForms(std::string_view text, const OffsetMap& at, const nvxlogger::TextSearch& forms,
                Cover& cover) {
    for (const auto& run : forms.Runs(text)) {
        if (at.empty())
            CoverRange(cover, run.begin, run.end);
        else
            CoverRange(cover, at[run.begin], at[run.end]);
    }
}

void CoverSecrets(std::string_view text, const nvxlogger::TextSearch& forms, Cover& cover) {
    CoverForms(text, OffsetMap{}, forms, cover);
}

// One marker per run of masked bytes, appended to out.
void WriteMasked(std::string& out, std::string_view text, const Cover& cover) {
    out.reserve(out.size() + text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!cover[i]) {
            out += text[i++];
            continue;
        }
        out += kMarker;
        while (i < text.size() && cover[i]) ++i;
    }
}

std::string WriteMasked(std::string_view text, const Cover& cover) {
    std::string out;
    WriteMasked(out, text, cover);
    return out;
}

// The text as read, with the offset in the written text of each of its bytes
// (and one more entry for the end), so that ranges found in the read text
// cover the written bytes that stand for them.
struct ReadText {
    std::string text;
    OffsetMap at;
    // A JSON text as written: its own quotes bound its strings, and a value
    // found inside one of them ends no later than that string.
    std::string_view json;

    // Whether byte i is a quote that the JSON text wrote as it stands (not
    // one of its escapes): the start or end of one of its strings.
    bool Bound(size_t i) const { return !json.empty() && text[i] == '"' && json[at[i]] == '"'; }
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of four hex digits at `at`, or -1.
int Hex4(std::string_view in, size_t at) {
    if (at > in.size() || in.size() - at < 4) return -1;
    int v = 0;
    for (size_t k = 0; k < 4; ++k) {
        const int d = HexDigit(in[at + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The escapes of JSON strings (\uXXXX in full, surrogate pairs included);
// every other byte is read as it stands.
ReadText ReadJson(std::string_view in) {
    ReadText r;
    r.text.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        r.at.Note(r.text.size(), i, 1);
        if (in[i] != '\\' || i + 1 >= in.size()) {
            r.text += in[i++];
            continue;
        }
        const char e = in[i + 1];
        if (e == 'u') {
            int v = Hex4(in, i + 2);
            size_t taken = 6;
            if (v >= 0xD800 && v <= 0xDBFF && i + 7 < in.size() && in[i + 6] == '\\' &&
                in[i + 7] == 'u') {
                const int low = Hex4(in, i + 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    taken = 12;
                }
            }
            if (v > 0) {
                // Every byte of the character stands for the whole escape.
                const size_t before = r.text.size();
                unicode::AppendRune(r.text, static_cast<char32_t>(v));
                if (r.text.size() > before + 1) r.at.Note(before + 1, i, 0);
                i += taken;
                continue;
            }
        }
        const std::string_view from = "\"\\/nrt", to = "\"\\/\n\r\t";
        const size_t k = from.find(e);
        if (k == std::string_view::npos) {
            r.text += in[i++];
            continue;
        }
        r.text += to[k];
        i += 2;
    }
    r.at.Note(r.text.size(), in.size(), 1);
    return r;
}

// Where the scan stands in the markup, kept up to date as it moves forward so
// that no key looks back over the text: the "<" of the start tag it is in
// (the nearest "<" or ">" before it is a "<" that does not open an end tag)
// and the quote of the attribute value it is in. The end of the current tag
// and its value attribute are found once per tag.
struct TagScan {
    std::string_view p;
    size_t pos = 0;
    size_t open = std::string_view::npos;
    char quote = 0;
    size_t closeOf = std::string_view::npos;  // the tag whose end is known
    size_t close = std::string_view::npos;
    std::pair<size_t, size_t> value{0, 0};

    void Advance(size_t to) {
        for (; pos < to && pos < p.size(); ++pos) {
            const char c = p[pos];
            if (c == '<') {
                open = pos + 1 < p.size() && p[pos + 1] != '/' ? pos : std::string_view::npos;
                quote = 0;
            } else if (c == '>') {
                open = std::string_view::npos;
                quote = 0;
            } else if (open != std::string_view::npos) {
                if (quote == 0 && (c == '"' || c == '\'')) {
                    quote = c;
                } else if (c == quote) {
                    quote = 0;
                }
            }
        }
    }
    bool InStartTag() const { return open != std::string_view::npos; }
    // The ">" that ends the current start tag (quotes respected), or npos;
    // with it the range of its value="..." attribute (empty when none).
    void FindEnd();
};

bool LineEnd(char c) {
    return c == '\n' || c == '\r';
}

// The end of a quoted value that starts after the quote at `q`: the closing
// quote, or the end of the line when none follows. Outside markup a
// backslash escapes the byte after it and a doubled quote stands for one (the
// JSON, YAML, ini and connection-string forms); in an XML attribute the
// quote alone ends it. A value opened by a quote of the JSON text itself
// ends at that text's next quote, over lines; any other value ends no later
// than the JSON string that holds it.
size_t QuotedEnd(const ReadText& r, size_t q, bool markup) {
    const std::string_view p = r.text;
    const bool jsonString = r.Bound(q);
    size_t e = q + 1;
    for (; e < p.size(); ++e) {
        const char c = p[e];
        if (c == '"' && r.Bound(e)) break;
        if (jsonString) continue;
        if (LineEnd(c)) break;
        if (markup) {
            if (c == p[q]) break;
            continue;
        }
        if (c == '\\' && e + 1 < p.size() && !LineEnd(p[e + 1]) && !r.Bound(e + 1)) {
            ++e;
        } else if (c == p[q]) {
            if (e + 1 >= p.size() || p[e + 1] != c || r.Bound(e + 1)) break;
            ++e;
        }
    }
    return e;
}

// The length of an XML character or entity reference at `at` ("&lt;",
// "&#228;", "&#xE4;"), or 0.
size_t EntityLength(std::string_view p, size_t at) {
    size_t e = at + 1;
    if (e < p.size() && p[e] == '#') {
        ++e;
        const bool hex = e < p.size() && (p[e] == 'x' || p[e] == 'X');
        if (hex) ++e;
        const size_t digits = e;
        while (e < p.size() && (hex ? HexDigit(p[e]) >= 0 : (p[e] >= '0' && p[e] <= '9'))) ++e;
        if (e == digits) return 0;
    } else {
        const size_t name = e;
        while (e < p.size() && AlnumAscii(p[e])) ++e;
        if (e == name) return 0;
    }
    return e < p.size() && p[e] == ';' ? e + 1 - at : 0;
}

// The end of an ODBC braced value whose "{" is at `b`: after its closing "}",
// where "}}" stands for one brace; the end of the line (or of the JSON
// string that holds it) when none closes it.
size_t BracedEnd(const ReadText& r, size_t b) {
    const std::string_view p = r.text;
    size_t e = b + 1;
    while (e < p.size() && !LineEnd(p[e]) && !r.Bound(e)) {
        if (p[e] == '}') {
            if (e + 1 < p.size() && p[e + 1] == '}') {
                e += 2;
                continue;
            }
            return e + 1;
        }
        ++e;
    }
    return e;
}

// Bytes that end an unquoted value outside an attribute.
bool BareStop(char c) {
    return Space(c) || std::string_view(";&<>\"'").find(c) != std::string_view::npos;
}

// Where an unquoted value goes on after the blanks and commas at `v`: the
// byte after them, or npos when they end it: at the end of the text or the
// line, before a byte that ends values, and before the next key ("name=",
// "name = ", "name: ").
size_t ValueGoesOn(std::string_view p, size_t v) {
    size_t w = v;
    while (w < p.size() && (Blank(p[w]) || p[w] == ',')) ++w;
    if (w >= p.size() || BareStop(p[w])) return std::string_view::npos;
    size_t e = w;
    while (e < p.size() && NameChar(p[e])) ++e;
    if (e == w) return w;
    if (e < p.size() && p[e] == ':' && (e + 1 == p.size() || Space(p[e + 1])))
        return std::string_view::npos;
    while (e < p.size() && Blank(p[e])) ++e;
    return e < p.size() && p[e] == '=' ? std::string_view::npos : w;
}

// The end of an unquoted value starting at `v`. Inside an attribute value
// (quote given) it runs to ";" or the attribute's closing quote; elsewhere
// to ";", the end of the line or one of <>"', and over blanks and commas
// while no next key follows them (a password may hold both). An XML escape
// ("&amp;") is part of the value; any other "&" ends it.
size_t BareEnd(const ReadText& r, size_t v, char quote) {
    const std::string_view p = r.text;
    while (v < p.size()) {
        const char c = p[v];
        if (c == '&') {
            const size_t n = EntityLength(p, v);
            if (n == 0) break;
            v += n;
            continue;
        }
        if (c == ';' || LineEnd(c) || (c == '"' && r.Bound(v))) break;
        if (quote != 0) {
            if (c == quote) break;
        } else if (Blank(c) || c == ',') {
            const size_t w = ValueGoesOn(p, v);
            if (w == std::string_view::npos) break;
            v = w;
            continue;
        } else if (BareStop(c)) {
            break;
        }
        ++v;
    }
    return v;
}

// The text of an element from `v`: up to the next "<", or the inside of the
// CDATA section that opens there up to its "]]>"; the end of the text (or of
// the JSON string that holds it) when nothing ends it.
std::pair<size_t, size_t> ContentAt(const ReadText& r, size_t v) {
    const std::string_view p = r.text;
    constexpr std::string_view kCdata = "<![CDATA[";
    size_t w = v;
    while (w < p.size() && Space(p[w])) ++w;
    const bool cdata = p.substr(w).substr(0, kCdata.size()) == kCdata;
    const size_t begin = cdata ? w + kCdata.size() : v;
    size_t e = begin;
    for (; e < p.size(); ++e) {
        const char c = p[e];
        if (c == '"' && r.Bound(e)) break;
        if (cdata ? c == ']' && p.substr(e, 3) == "]]>" : c == '<') break;
    }
    return {begin, e};
}

// The content of an element whose start tag ends with the ">" at `gt`, or of
// the one element it wraps: <password>secret</password>,
// <var name='password'><string>secret<...
std::pair<size_t, size_t> ElementContent(const ReadText& r, size_t gt) {
    const std::string_view p = r.text;
    size_t v = gt + 1;
    size_t w = v;
    while (w < p.size() && Space(p[w])) ++w;
    if (w + 1 < p.size() && p[w] == '<' && AlphaAscii(p[w + 1])) {
        size_t close = p.find('>', w);
        if (close == std::string_view::npos || p[close - 1] == '/') return {gt, gt};
        v = close + 1;
    }
    return ContentAt(r, v);
}

void TagScan::FindEnd() {
    if (closeOf == open) return;
    closeOf = open;
    close = std::string_view::npos;
    value = {open, open};
    char q = 0;
    for (size_t i = open + 1; i < p.size(); ++i) {
        if (q != 0) {
            if (p[i] == q) q = 0;
        } else if (p[i] == '"' || p[i] == '\'') {
            q = p[i];
        } else if (p[i] == '>') {
            close = i;
            break;
        } else if (p[i] == '<') {
            break;
        } else if (value.second == value.first && Space(p[i - 1]) && StartsNoCase(p, i, "value")) {
            // value="..." anywhere in the tag, over however many lines it runs.
            size_t e = i + 5;
            while (e < p.size() && Space(p[e])) ++e;
            if (e >= p.size() || p[e] != '=') continue;
            ++e;
            while (e < p.size() && Space(p[e])) ++e;
            if (e < p.size() && (p[e] == '"' || p[e] == '\'')) {
                const size_t end = p.find(p[e], e + 1);
                value = {e + 1, end == std::string_view::npos ? p.size() : end};
                i = value.second;
            }
        }
    }
}

// Whether the key at keyStart is a command-line option ("-name", "--name",
// "/name") that stands at the start of the text or of an argument.
bool OptionAt(std::string_view p, size_t keyStart) {
    size_t s = keyStart;
    if (p[s] != '-') {
        if (s == 0 || p[s - 1] != '/') return false;
        --s;
    }
    return s == 0 || Space(p[s - 1]) ||
           std::string_view("\"'[(").find(p[s - 1]) != std::string_view::npos;
}

// The argument after an option, from `k`: a quoted one to its closing quote,
// any other to the next blank.
std::pair<size_t, size_t> OptionValue(const ReadText& r, size_t k) {
    const std::string_view p = r.text;
    if (p[k] == '"' || p[k] == '\'') return {k + 1, QuotedEnd(r, k, false)};
    size_t e = k;
    while (e < p.size() && !Space(p[e]) && !(p[e] == '"' && r.Bound(e))) ++e;
    return {k, e};
}

// The end of an object or list of the JSON text itself whose "{" or "[" is
// at `b`: after its closing bracket, the brackets inside its strings passed
// over.
size_t JsonValueEnd(const ReadText& r, size_t b) {
    const std::string_view p = r.text;
    size_t depth = 0;
    bool inString = false;
    for (size_t e = b; e < p.size(); ++e) {
        const char c = p[e];
        if (c == '"' && r.Bound(e)) {
            inString = !inString;
        } else if (inString) {
            continue;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return e + 1;
        }
    }
    return p.size();
}

// The value range of a password key whose name runs from keyStart to `j`;
// begin == end when the key carries no value.
std::pair<size_t, size_t> KeyValue(const ReadText& r, size_t keyStart, size_t j, TagScan& tag) {
    const std::string_view p = r.text;
    // name="password" beside value="secret" (before or after it, on any line).
    if (keyStart > 0 && j < p.size() && (p[keyStart - 1] == '"' || p[keyStart - 1] == '\'') &&
        p[j] == p[keyStart - 1] && tag.InStartTag()) {
        tag.FindEnd();
        if (tag.value.second > tag.value.first) return tag.value;
    }
    // <name>db.password</name> followed by <value>secret</value>.
    if (keyStart > 0 && p[keyStart - 1] == '>' && StartsNoCase(p, j, "</name>")) {
        size_t w = j + 7;
        while (w < p.size() && Space(p[w])) ++w;
        if (StartsNoCase(p, w, "<value>")) return ContentAt(r, w + 7);
    }
    size_t k = j;
    while (k < p.size() && (p[k] == '"' || p[k] == '\'')) ++k;
    while (k < p.size() && Blank(p[k])) ++k;
    if (k >= p.size()) return {k, k};
    if (p[k] == '=' || p[k] == ':') {
        ++k;
        while (k < p.size() && Blank(p[k])) ++k;
        if (k < p.size() && (p[k] == '"' || p[k] == '\''))
            return {k + 1, QuotedEnd(r, k, tag.InStartTag())};
        // "password": {...} as a member of the JSON text itself.
        if (k < p.size() && (p[k] == '{' || p[k] == '[') && r.Bound(j))
            return {k, JsonValueEnd(r, k)};
        if (k < p.size() && p[k] == '{') {
            // An ODBC braced value, or a prefix in braces ({cipher}, {noop})
            // that the value goes on after.
            const size_t e = BracedEnd(r, k);
            if (p[e - 1] == '}' && e < p.size() && !Blank(p[e]))
                return {k, BareEnd(r, e, tag.quote)};
            return {k, e};
        }
        return {k, BareEnd(r, k, tag.quote)};
    }
    if (k > j && Blank(p[j]) && !LineEnd(p[k]) && OptionAt(p, keyStart)) return OptionValue(r, k);
    if (!tag.InStartTag()) return {k, k};
    if (p[k] == '>') return ElementContent(r, k);
    // <password encrypted="false">secret</password>: the element's own name.
    if (keyStart > 0 && p[keyStart - 1] == '<' && Space(p[j])) {
        tag.FindEnd();
        if (tag.close == std::string_view::npos || p[tag.close - 1] == '/') return {k, k};
        return ElementContent(r, tag.close);
    }
    return {k, k};
}

// scheme://user:password@host: the password of the authority part.
std::pair<size_t, size_t> UrlPassword(std::string_view p, size_t slashes) {
    const size_t start = slashes + 3;
    size_t end = start;
    while (end < p.size() && !Space(p[end]) &&
           std::string_view("/?#\"'<>").find(p[end]) == std::string_view::npos)
        ++end;
    const std::string_view authority = p.substr(start, end - start);
    const size_t atSign = authority.rfind('@');
    if (atSign == std::string_view::npos) return {start, start};
    const size_t colon = authority.find(':');
    if (colon == std::string_view::npos || colon >= atSign) return {start, start};
    return {start + colon + 1, start + atSign};
}

void CoverPasswordValues(const ReadText& r, Cover& cover) {
    const std::string_view p = r.text;
    TagScan tag{p};
    size_t i = 0;
    while (i < p.size()) {
        tag.Advance(i);
        std::pair<size_t, size_t> value{i, i};
        size_t next = i + 1;
        size_t word = 0;
        if (StartsNoCase(p, i, "password")) {
            word = 8;
        } else if (StartsNoCase(p, i, "passwd")) {
            word = 6;
        } else if (StartsNoCase(p, i, "pwd")) {
            word = 3;
        }
        if (word) {
            size_t keyStart = i;
            while (keyStart > 0 && NameChar(p[keyStart - 1])) --keyStart;
            size_t j = i + word;
            while (j < p.size() && NameChar(p[j])) ++j;
            value = KeyValue(r, keyStart, j, tag);
            next = std::max(j, value.second);
        } else if (p.compare(i, 3, "://") == 0) {
            value = UrlPassword(p, i);
            next = std::max(i + 3, value.second);
        }
        if (value.second > value.first) CoverRange(cover, r.at[value.first], r.at[value.second]);
        i = next;
    }
}

bool EqualNoCase(std::string_view text, std::string_view word) {
    return text.size() == word.size() && StartsNoCase(text, 0, word);
}

// A name that stands for a password: one word of name characters that holds
// password, passwd or pwd.
bool PasswordName(std::string_view name) {
    bool found = false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (!NameChar(name[i])) return false;
        found = found || StartsNoCase(name, i, "password") || StartsNoCase(name, i, "passwd") ||
                StartsNoCase(name, i, "pwd");
    }
    return found;
}

// The end of a JSON-like string whose quote is at `q`: its closing quote
// (backslash escapes read), or the end of the line or of the range.
size_t JsonStringEnd(std::string_view p, size_t q, size_t end) {
    size_t e = q + 1;
    for (; e < end && p[e] != '"' && !LineEnd(p[e]); ++e) {
        if (p[e] == '\\' && e + 1 < end && !LineEnd(p[e + 1])) ++e;
    }
    return e;
}

// {"name": "db.password", "value": "secret"} and {"Key": "Pwd", "Value": 5}:
// the value member of an object whose name or key member is a password
// name, before or after it; one pass over p from begin to end, whatever
// else the text holds. at maps the bytes to the cover (identity when null).
void CoverJsonPairs(std::string_view p, size_t begin, size_t end, const OffsetMap* at,
                    Cover& cover) {
    struct Object {
        bool named = false;
        size_t value = 0, valueEnd = 0;
    };
    // Objects nested deeper than this are passed over.
    constexpr size_t kMaxDepth = 64;
    std::vector<Object> open;
    size_t deeper = 0;
    auto close = [&] {
        const Object o = open.back();
        open.pop_back();
        if (!o.named || o.valueEnd <= o.value) return;
        if (at)
            CoverRange(cover, (*at)[o.value], (*at)[o.valueEnd]);
        else
            CoverRange(cover, o.value, o.valueEnd);
    };
    size_t i = begin;
    while (i < end) {
        const char c = p[i];
        if (c == '{') {
            if (open.size() < kMaxDepth)
                open.push_back({});
            else
                ++deeper;
        } else if (c == '}') {
            if (deeper > 0)
                --deeper;
            else if (!open.empty())
                close();
        }
        if (c != '"') {
            ++i;
            continue;
        }
        const size_t nameEnd = JsonStringEnd(p, i, end);
        size_t k = nameEnd + 1;
        while (k < end && Space(p[k])) ++k;
        if (nameEnd >= end || p[nameEnd] != '"' || k >= end || p[k] != ':') {
            i = nameEnd < end && p[nameEnd] == '"' ? nameEnd + 1 : nameEnd;
            continue;
        }
        // A member: its value is a string or runs to the next , } ] or blank.
        const std::string_view name = p.substr(i + 1, nameEnd - i - 1);
        ++k;
        while (k < end && Space(p[k])) ++k;
        size_t value = k, valueEnd = k;
        const bool text = k < end && p[k] == '"';
        if (text) {
            value = k + 1;
            valueEnd = JsonStringEnd(p, k, end);
            i = valueEnd < end && p[valueEnd] == '"' ? valueEnd + 1 : valueEnd;
        } else {
            while (valueEnd < end && !Space(p[valueEnd]) &&
                   std::string_view(",{}[]").find(p[valueEnd]) == std::string_view::npos)
                ++valueEnd;
            i = valueEnd;
        }
        if (open.empty() || deeper > 0) continue;
        Object& o = open.back();
        if (EqualNoCase(name, "value")) {
            o.value = value;
            o.valueEnd = valueEnd;
        } else if (text && (EqualNoCase(name, "name") || EqualNoCase(name, "key")) &&
                   PasswordName(p.substr(value, valueEnd - value))) {
            o.named = true;
        }
    }
    while (!open.empty()) close();
}

// The name/value objects of a JSON text: those of the document itself, and
// those inside each of its strings (a captured JSON file, with its quotes
// escaped).
void CoverJsonTextPairs(const ReadText& r, Cover& cover) {
    CoverJsonPairs(r.json, 0, r.json.size(), nullptr, cover);
    size_t from = 0;
    for (size_t i = 0; i <= r.text.size(); ++i) {
        if (i < r.text.size() && !(r.text[i] == '"' && r.Bound(i))) continue;
        CoverJsonPairs(r.text, from, i, &r.at, cover);
        from = i + 1;
    }
}

}  // namespace

std::string ShellQuote(std::string_view text) {
    if (text.empty()) return "''";
    bool safe = true;
    for (char c : text) {
        if (!AlnumAscii(c) && std::string_view("_@%+=:,./-").find(c) == std::string_view::npos) {
            safe = false;
            break;
        }
    }
    if (safe) return std::string(text);
    return "'" + ReplaceAll(text, "'", "'\"'\"'") + "'";
}

std::string QueryEscape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (AlnumAscii(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            unsigned char b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

namespace {

// The text without any of its occurrences of what, removed in place: the
// masked copy of a report is megabytes long.
std::string EraseAll(std::string text, std::string_view what, size_t from = 0) {
    size_t at = text.find(what, from);
    if (what.empty() || at == std::string::npos) return text;
    size_t to = at;
    while (at != std::string::npos) {
        const size_t next = at + what.size();
        at = text.find(what, next);
        const size_t end = at == std::string::npos ? text.size() : at;
        std::copy(text.begin() + next, text.begin() + end, text.begin() + to);
        to += end - next;
    }
    text.resize(to);
    return text;
}

}  // namespace

std::string ClearNixPassword(std::string_view text, const std::vector<std::string>& secrets) {
    Cover cover(text.size(), false);
    CoverSecrets(text, nvxlogger::TextSearch(SecretForms(secrets)), cover);
    return EraseAll(WriteMasked(text, cover), "Password:");
}

void AppendMaskedConfidential(std::string& out, std::string_view text,
                              const std::vector<std::string>& secrets, TextForm form) {
    Cover cover(text.size(), false);
    const nvxlogger::TextSearch forms(SecretForms(secrets));
    CoverSecrets(text, forms, cover);
    if (form == TextForm::Json) {
        // A secret may stand in the text escaped (\u00fc for ü).
        ReadText r = ReadJson(text);
        r.json = text;
        CoverForms(r.text, r.at, forms, cover);
        CoverPasswordValues(r, cover);
        CoverJsonTextPairs(r, cover);
    } else {
        ReadText r{std::string(text), {}, {}};
        r.at.Note(0, 0, 1);
        CoverPasswordValues(r, cover);
        CoverJsonPairs(r.text, 0, r.text.size(), nullptr, cover);
    }
    const size_t start = out.size();
    WriteMasked(out, text, cover);
    out = EraseAll(std::move(out), "Password:", start);
}

std::string MaskConfidential(std::string_view text, const std::vector<std::string>& secrets,
                             TextForm form) {
    std::string out;
    AppendMaskedConfidential(out, text, secrets, form);
    return out;
}

std::vector<std::string> JsonEscapedForms(const std::vector<std::string>& secrets) {
    std::vector<std::string> forms;
    for (const auto& secret : secrets) {
        for (bool html : {true, false}) {
            std::string quoted;
            json::AppendQuoted(quoted, secret, html);
            quoted = quoted.substr(1, quoted.size() - 2);
            if (quoted != secret && std::find(forms.begin(), forms.end(), quoted) == forms.end())
                forms.push_back(std::move(quoted));
        }
    }
    return forms;
}

std::vector<std::string> SecretTextForms(const std::vector<std::string>& secrets) {
    std::vector<std::string> forms = SecretForms(secrets);
    for (auto& form : JsonEscapedForms(secrets)) forms.push_back(std::move(form));
    return forms;
}

}  // namespace quillet::utils
