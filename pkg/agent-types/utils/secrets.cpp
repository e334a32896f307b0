#include "pkg/agent-types/utils/secrets.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/secret_marker.h"
#include "pkg/nvx-shared/nvxlogger/text_search.h"
#include "pkg/nvx-shared/unicode/hex_digit.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::utils {

namespace {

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

// The marker as the character data of an XML document ("&lt;secret&gt;").
std::string XmlMarker() {
    std::string out;
    for (char c : nvxlogger::kSecretMarker) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// One marker per run of masked bytes, appended to out; for an XML document
// the marker is escaped outside its CDATA sections.
void WriteMasked(std::string& out, std::string_view text, const Cover& cover, bool xml = false) {
    static const std::string xmlMarker = XmlMarker();
    out.reserve(out.size() + text.size());
    bool cdata = false;
    size_t i = 0;
    auto step = [&](size_t at) {
        if (!xml) return;
        if (!cdata && text[at] == '<' && text.compare(at, 9, "<![CDATA[") == 0) cdata = true;
        if (cdata && text[at] == ']' && text.compare(at, 3, "]]>") == 0) cdata = false;
    };
    while (i < text.size()) {
        if (!cover[i]) {
            step(i);
            out += text[i++];
            continue;
        }
        out += xml && !cdata ? std::string_view(xmlMarker) : nvxlogger::kSecretMarker;
        while (i < text.size() && cover[i]) step(i++);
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

// The value of four hex digits at `at`, or -1.
int Hex4(std::string_view in, size_t at) {
    if (at > in.size() || in.size() - at < 4) return -1;
    int v = 0;
    for (size_t k = 0; k < 4; ++k) {
        const int d = unicode::HexDigit(in[at + k]);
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

// A text read as it is written: each byte stands for itself.
ReadText PlainText(std::string_view text) {
    ReadText r{std::string(text), {}, {}};
    r.at.Note(0, 0, 1);
    return r;
}

bool LineEnd(char c) {
    return c == '\n' || c == '\r';
}

bool Quote(char c) {
    return c == '"' || c == '\'';
}

// Whether the markup from the "<" at `lt` to the ">" at `gt` is a tag as XML
// writes it: an end tag, a start or empty-element tag whose attributes all
// have quoted values, or a declaration, comment or processing instruction. A
// "<" in a plain text (a comment such as "# see <notes") makes none.
bool WellFormedTag(std::string_view p, size_t lt, size_t gt) {
    auto nameChar = [](char c) { return NameChar(c) || c == ':'; };
    size_t i = lt + 1;
    if (i >= gt) return false;
    if (p[i] == '!' || p[i] == '?') return true;
    const bool end = p[i] == '/';
    if (end) ++i;
    if (i >= gt || !(AlphaAscii(p[i]) || p[i] == '_')) return false;
    while (i < gt && nameChar(p[i])) ++i;
    if (end) {
        while (i < gt && Space(p[i])) ++i;
        return i == gt;
    }
    for (;;) {
        const size_t blanks = i;
        while (i < gt && Space(p[i])) ++i;
        if (i == gt || (p[i] == '/' && i + 1 == gt)) return true;
        if (i == blanks || !nameChar(p[i])) return false;
        while (i < gt && nameChar(p[i])) ++i;
        while (i < gt && Space(p[i])) ++i;
        if (i >= gt || p[i] != '=') return false;
        ++i;
        while (i < gt && Space(p[i])) ++i;
        if (i >= gt || !Quote(p[i])) return false;
        const size_t close = p.find(p[i], i + 1);
        if (close == std::string_view::npos || close >= gt) return false;
        i = close + 1;
    }
}

// Where the scan stands in the markup, kept up to date as it moves forward so
// that no key looks back over the text: the "<" of the start tag it is in
// (the nearest "<" or ">" before it is a "<" that does not open an end tag),
// the quote of the attribute value it is in, whether it is in an element's
// text (the nearest "<" or ">" before it closed a well-formed tag) or in a
// CDATA section. The end of the current tag and its value attribute are found
// once per tag.
struct TagScan {
    std::string_view p;
    size_t pos = 0;
    size_t open = std::string_view::npos;
    size_t lt = std::string_view::npos;  // the last "<" not yet closed
    char quote = 0;
    bool content = false;
    bool cdata = false;
    size_t closeOf = std::string_view::npos;  // the tag whose end is known
    size_t close = std::string_view::npos;
    bool wellFormed = false;
    std::pair<size_t, size_t> value{0, 0};

    void Advance(size_t to) {
        constexpr std::string_view kCdata = "<![CDATA[";
        for (; pos < to && pos < p.size(); ++pos) {
            const char c = p[pos];
            if (cdata) {
                if (c == ']' && p.compare(pos, 3, "]]>") == 0) {
                    cdata = false;
                    content = true;
                    pos += 2;
                }
            } else if (c == '<') {
                if (p.compare(pos, kCdata.size(), kCdata) == 0) {
                    cdata = true;
                    open = lt = std::string_view::npos;
                    content = false;
                    pos += kCdata.size() - 1;
                    continue;
                }
                open = pos + 1 < p.size() && p[pos + 1] != '/' ? pos : std::string_view::npos;
                lt = pos;
                quote = 0;
                content = false;
            } else if (c == '>') {
                content = lt != std::string_view::npos && WellFormedTag(p, lt, pos);
                open = lt = std::string_view::npos;
                quote = 0;
            } else if (open != std::string_view::npos) {
                if (quote == 0 && Quote(c)) {
                    quote = c;
                } else if (c == quote) {
                    quote = 0;
                }
            }
        }
    }
    // Whether the scan is inside a well-formed start tag.
    bool InStartTag() {
        if (open == std::string_view::npos) return false;
        FindEnd();
        return wellFormed;
    }
    // The ">" that ends the current start tag (quotes respected), or npos;
    // with it the range of its value="..." attribute (empty when none).
    void FindEnd();
};

// Where the line the scan stands in starts: after a line end, or after a
// quote of the JSON text itself (each of its strings starts a text); and
// whether the scan is inside a double-quoted string that opened on the line
// (quotes escaped by a backslash left out).
struct LineScan {
    const ReadText& r;
    size_t pos = 0;
    size_t start = 0;
    bool inString = false;
    size_t wordOf = std::string_view::npos;  // the line whose first word is known
    size_t word = 0;

    void Advance(size_t to) {
        const std::string_view p = r.text;
        to = std::min(to, p.size());
        while (pos < to) {
            size_t n = pos;
            while (n < to && p[n] != '"' && !LineEnd(p[n])) ++n;
            if (n >= to) break;
            pos = n + 1;
            if (LineEnd(p[n]) || r.Bound(n)) {
                start = n + 1;
                inString = false;
                continue;
            }
            size_t slashes = 0;
            while (n - slashes > start && p[n - slashes - 1] == '\\') ++slashes;
            if (slashes % 2 == 0) inString = !inString;
        }
        pos = std::max(pos, to);
    }
    // Where the first word of the line starts.
    size_t FirstWord() {
        if (wordOf != start) {
            wordOf = start;
            word = start;
            while (word < r.text.size() && Blank(r.text[word])) ++word;
        }
        return word;
    }
};

// What encloses a key, as the scan found it; each of these ends any value
// there, whatever the value's own syntax says.
struct Enclosure {
    char attrQuote = 0;    // the quote of the attribute value that holds the key
    bool string = false;   // a double-quoted string of the line holds the key
    bool content = false;  // an element's text: "<" starts markup
    bool cdata = false;    // a CDATA section: "]]>" ends it
};

// Whether what stands at e ends every value there: a quote of the JSON text
// itself, or the end of what encloses the value.
bool Closes(const ReadText& r, size_t e, const Enclosure& in) {
    const char c = r.text[e];
    if (c == '"' && r.Bound(e)) return true;
    if (in.attrQuote != 0 && c == in.attrQuote) return true;
    if (in.string && c == '"') {
        size_t n = 0;
        while (n < e && r.text[e - 1 - n] == '\\') ++n;
        if (n % 2 == 0) return true;
    }
    if (in.content && c == '<') return true;
    return in.cdata && c == ']' && r.text.compare(e, 3, "]]>") == 0;
}

// The end of the rest of the line from v, its trailing blanks left out.
size_t RestOfLine(const ReadText& r, size_t v, const Enclosure& in) {
    const std::string_view p = r.text;
    size_t e = v;
    while (e < p.size() && !LineEnd(p[e]) && !Closes(r, e, in)) ++e;
    while (e > v && Blank(p[e - 1])) --e;
    return e;
}

// The end of a quoted value that starts after the quote at `q`: the closing
// quote, or the end of the line (or of what encloses it) when none follows.
// Where the quote is an XML attribute's own (markup) the quote alone ends it;
// elsewhere a backslash escapes the byte after it and a doubled quote stands
// for one (the JSON, YAML, ini and connection-string forms). A value opened
// by a quote of the JSON text itself ends at that text's next quote, over
// lines; any other value ends no later than the JSON string that holds it.
size_t QuotedEnd(const ReadText& r, size_t q, bool markup, const Enclosure& in = {}) {
    const std::string_view p = r.text;
    const bool jsonString = r.Bound(q);
    size_t e = q + 1;
    for (; e < p.size(); ++e) {
        const char c = p[e];
        if (c == '"' && r.Bound(e)) break;
        if (jsonString) continue;
        // An attribute's value goes on over lines to its closing quote.
        if (markup) {
            if (c == p[q]) break;
            continue;
        }
        if (LineEnd(c)) break;
        if (Closes(r, e, in)) break;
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
        while (e < p.size() && (hex ? unicode::HexDigit(p[e]) >= 0 : (p[e] >= '0' && p[e] <= '9')))
            ++e;
        if (e == digits) return 0;
    } else {
        const size_t name = e;
        while (e < p.size() && AlnumAscii(p[e])) ++e;
        if (e == name) return 0;
    }
    return e < p.size() && p[e] == ';' ? e + 1 - at : 0;
}

// The end of a value quoted by the escaped quote of `size` bytes at `q`
// (&quot; or &apos; in an attribute, \" in a text that quotes a JSON string):
// the same escape again (doubled, it stands for one quote), or the end of
// what encloses it or of the line.
size_t EscapedQuoteEnd(const ReadText& r, size_t q, size_t size, const Enclosure& in) {
    const std::string_view p = r.text;
    const std::string_view esc = p.substr(q, size);
    size_t e = q + esc.size();
    while (e < p.size() && !LineEnd(p[e]) && !Closes(r, e, in)) {
        if (p.compare(e, esc.size(), esc) == 0) {
            if (p.compare(e + esc.size(), esc.size(), esc) != 0) break;
            e += 2 * esc.size();
            continue;
        }
        ++e;
    }
    return e;
}

// The end of an ODBC braced value whose "{" is at `b`: after its closing "}",
// where "}}" stands for one brace; the end of the line (or of what encloses
// it) when none closes it.
size_t BracedEnd(const ReadText& r, size_t b, const Enclosure& in = {}) {
    const std::string_view p = r.text;
    size_t e = b + 1;
    while (e < p.size() && !LineEnd(p[e]) && !Closes(r, e, in)) {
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

// Whether a key starts at w: a name followed by ":" and a blank (or the end),
// or by "=" after blanks.
bool KeyAt(std::string_view p, size_t w) {
    size_t e = w;
    while (e < p.size() && NameChar(p[e])) ++e;
    if (e == w) return false;
    if (e < p.size() && p[e] == ':' && (e + 1 == p.size() || Space(p[e + 1]))) return true;
    while (e < p.size() && Blank(p[e])) ++e;
    return e < p.size() && p[e] == '=';
}

// Where an unquoted value goes on after the blanks and commas at `v`: the
// byte after them, or npos when they end it: at the end of the text or the
// line, before ";", a quote or what encloses the value, and before the next
// key ("name=", "name = ", "name: ").
size_t ValueGoesOn(const ReadText& r, size_t v, const Enclosure& in) {
    const std::string_view p = r.text;
    size_t w = v;
    while (w < p.size() && (Blank(p[w]) || p[w] == ',')) ++w;
    if (w >= p.size() || LineEnd(p[w]) || p[w] == ';' || Quote(p[w]) || Closes(r, w, in) ||
        KeyAt(p, w))
        return std::string_view::npos;
    return w;
}

// Whether the line end at `e` is escaped by an odd run of backslashes before
// it: a .properties value that goes on on the next line.
bool Continued(std::string_view p, size_t e, size_t from) {
    size_t n = 0;
    while (e > from + n && p[e - 1 - n] == '\\') ++n;
    return n % 2 == 1;
}

// The end of an unquoted value starting at `v`: at ";", at the end of the
// line (unless a backslash continues it) or of what encloses it; inside an
// attribute value over blanks and commas, elsewhere over them while no next
// key follows them (a password may hold both). Any other byte is part of
// the value ("&", quotes, "<" and ">" too), except in a URL query, where "&",
// "#" and blanks end it; an XML reference ("&#xE9;") is part of it whole.
size_t BareEnd(const ReadText& r, size_t v, const Enclosure& in, bool query = false) {
    const std::string_view p = r.text;
    const size_t from = v;
    while (v < p.size()) {
        const char c = p[v];
        // Inside an attribute a value goes on over lines: the attribute's
        // quote or a ";" ends it.
        if (LineEnd(c) && in.attrQuote != 0 && !query) {
            ++v;
            continue;
        }
        if (LineEnd(c)) {
            if (query || !Continued(p, v, from)) break;
            v += c == '\r' && v + 1 < p.size() && p[v + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (Closes(r, v, in)) break;
        if (c == '&') {
            const size_t n = EntityLength(p, v);
            if (n == 0 && query) break;
            v += n == 0 ? 1 : n;
            continue;
        }
        if (c == ';' || (query && (c == '#' || Blank(c)))) break;
        if (in.attrQuote == 0 && (Blank(c) || c == ',')) {
            const size_t w = ValueGoesOn(r, v, in);
            if (w == std::string_view::npos) break;
            v = w;
            continue;
        }
        ++v;
    }
    return v;
}

// The value that follows a key whose line holds none: the lines after the
// line end at `e` that are indented deeper than the key's column (blank lines
// between them included), as a YAML block or nested value is.
std::pair<size_t, size_t> DeeperLines(const ReadText& r, size_t e, size_t column,
                                      const Enclosure& in) {
    const std::string_view p = r.text;
    size_t begin = std::string_view::npos, end = e;
    while (e < p.size() && LineEnd(p[e])) {
        e += p[e] == '\r' && e + 1 < p.size() && p[e + 1] == '\n' ? 2 : 1;
        const size_t lineStart = e;
        while (e < p.size() && Blank(p[e])) ++e;
        if (e >= p.size() || Closes(r, e, in)) break;
        if (LineEnd(p[e])) continue;
        if (e - lineStart <= column) break;
        if (begin == std::string_view::npos) begin = e;
        end = RestOfLine(r, e, in);
        while (e < p.size() && !LineEnd(p[e]) && !Closes(r, e, in)) ++e;
    }
    if (begin == std::string_view::npos) return {end, end};
    return {begin, end};
}

// The end of a quoted value that its line does not close (a YAML quoted
// scalar goes on over the deeper lines below): its closing quote on one of
// those lines, else their end; the line's end when none follows.
size_t QuotedLinesEnd(const ReadText& r, size_t e, size_t column, char quote, const Enclosure& in) {
    const std::string_view p = r.text;
    const auto [begin, end] = DeeperLines(r, e, column, in);
    if (end <= begin) return e;
    for (size_t q = begin; q < end; ++q) {
        if (p[q] == '\\') {
            ++q;
        } else if (p[q] == quote) {
            return q;
        }
    }
    return end;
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
        if (cdata) {
            if (c == ']' && p.substr(e, 3) == "]]>") break;
            continue;
        }
        if (c != '<') continue;
        // A comment or a CDATA section inside the text is part of it: the
        // value goes on after it, to the next tag.
        const std::string_view rest = p.substr(e);
        const std::string_view inner = rest.substr(0, 4) == "<!--"               ? "-->"
                                       : rest.substr(0, kCdata.size()) == kCdata ? "]]>"
                                                                                 : "";
        if (inner.empty()) break;
        const size_t end = p.find(inner, e + 4);
        if (end == std::string_view::npos) return {begin, p.size()};
        e = end + inner.size() - 1;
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
        } else if (Quote(p[i])) {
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
            if (e < p.size() && Quote(p[e])) {
                const size_t end = p.find(p[e], e + 1);
                value = {e + 1, end == std::string_view::npos ? p.size() : end};
                i = value.second;
            }
        }
    }
    wellFormed = close != std::string_view::npos && WellFormedTag(p, open, close);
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

// The end of an expression in parentheses whose "(" is at `b` (quotes and
// nested parentheses passed over): its closing ")", or the end of the line.
size_t ParenthesisedEnd(const ReadText& r, size_t b, const Enclosure& in) {
    const std::string_view p = r.text;
    size_t depth = 0;
    for (size_t e = b; e < p.size(); ++e) {
        const char c = p[e];
        if (LineEnd(c) || Closes(r, e, in)) return e;
        if (Quote(c)) {
            e = QuotedEnd(r, e, false, in);
            if (e >= p.size() || p[e] != c) return e;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return e;
        }
    }
    return p.size();
}

// The argument after an option, from `k`: a quoted one to its closing quote,
// an expression in parentheses ("(...)", "$(...)") to its closing one, any
// other to the next blank.
std::pair<size_t, size_t> OptionValue(const ReadText& r, size_t k, const Enclosure& in) {
    const std::string_view p = r.text;
    if (Quote(p[k])) return {k + 1, QuotedEnd(r, k, false, in)};
    // A quoted value written escaped, as a text that quotes a JSON string
    // shows it (--password \"a b\").
    if (p[k] == '\\' && k + 1 < p.size() && Quote(p[k + 1]))
        return {k + 2, EscapedQuoteEnd(r, k, 2, in)};
    const size_t paren = p[k] == '$' && k + 1 < p.size() ? k + 1 : k;
    if (p[paren] == '(') return {paren + 1, ParenthesisedEnd(r, paren, in)};
    size_t e = k;
    while (e < p.size() && !Space(p[e]) && !Closes(r, e, in)) ++e;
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

using Range = std::pair<size_t, size_t>;

// A key named like a password, found at [start, end) of the text, and what
// the scan knows of where it stands.
struct Key {
    const ReadText& r;
    size_t start;
    size_t end;
    TagScan& tag;
    LineScan& line;
    Enclosure in;

    std::string_view p() const { return r.text; }
    // The quote before the name when the same quote follows it ('password').
    char QuotedBy() const {
        const std::string_view t = r.text;
        if (start == 0 || end >= t.size() || !Quote(t[start - 1]) || t[end] != t[start - 1])
            return 0;
        return t[end];
    }
};

// The value that starts at `k`, after a key's separator: its syntax decides
// where it ends, and only where that is certain; a key whose line holds no
// value is given the deeper lines that follow.
Range ValueAt(const Key& key, size_t k) {
    const std::string_view p = key.p();
    const ReadText& r = key.r;
    while (k < p.size() && Blank(p[k])) ++k;
    if (k >= p.size()) return {k, k};
    const char c = p[k];
    // The key's column, which the lines of a value below it go deeper than.
    const size_t column =
        key.start - key.line.start - (key.QuotedBy() && key.start > key.line.start ? 1 : 0);
    // A quote of the JSON text itself opens its string; any other closing
    // byte ends the value before it starts.
    if (Quote(c) && (r.Bound(k) || (c != key.in.attrQuote && !(key.in.string && c == '"')))) {
        const size_t e = QuotedEnd(r, k, key.tag.InStartTag() && key.in.attrQuote == 0, key.in);
        if (e >= p.size() || !LineEnd(p[e])) return {k + 1, e};
        return {k + 1, QuotedLinesEnd(r, e, column, c, key.in)};
    }
    if (Closes(r, k, key.in)) return {k, k};
    if (p.compare(k, 6, "&quot;") == 0 || p.compare(k, 6, "&apos;") == 0)
        return {k + 6, EscapedQuoteEnd(r, k, 6, key.in)};
    // "password": {...} as a member of the JSON text itself.
    if ((c == '{' || c == '[') && r.Bound(key.end)) return {k, JsonValueEnd(r, k)};
    if (c == '{') {
        // An ODBC braced value, or a prefix in braces ({cipher}, {noop})
        // that the value goes on after.
        const size_t e = BracedEnd(r, k, key.in);
        if (p[e - 1] == '}' && e < p.size() && !Blank(p[e])) return {k, BareEnd(r, e, key.in)};
        return {k, e};
    }
    if (c == '|' || c == '>') {
        // A YAML block scalar: its indicators, then nothing but a comment.
        size_t e = k + 1;
        while (e < p.size() && (p[e] == '+' || p[e] == '-' || (p[e] >= '1' && p[e] <= '9'))) ++e;
        while (e < p.size() && Blank(p[e])) ++e;
        if (e < p.size() && p[e] == '#') e = RestOfLine(r, e, key.in);
        if (e >= p.size() || LineEnd(p[e])) return DeeperLines(r, e, column, key.in);
    }
    if (LineEnd(c)) return DeeperLines(r, k, column, key.in);
    const bool query =
        key.start > 0 && (p[key.start - 1] == '?' || p[key.start - 1] == '&' ||
                          (key.start >= 5 && p.compare(key.start - 5, 5, "&amp;") == 0));
    return {k, BareEnd(r, k, key.in, query)};
}

// The rules, each for the keys that stand where it says; the first that
// applies gives the value (an empty range: the key carries none).
using KeyRule = std::optional<Range> (*)(Key&);

// name="password" (or key=...) on a tag: its value="..." attribute (before
// or after it, on any line), else the element's content: <add key="DbPassword"
// value="v"/>, <setting name="Password" serializeAs="String"><value>v</value>.
std::optional<Range> NamedByAttribute(Key& key) {
    if (!key.QuotedBy() || !key.tag.InStartTag()) return std::nullopt;
    key.tag.FindEnd();
    if (key.tag.value.second > key.tag.value.first) return key.tag.value;
    const size_t close = key.tag.close;
    if (key.p()[close - 1] == '/') return Range{key.end, key.end};
    return ElementContent(key.r, close);
}

// <name>db.password</name> followed by <value>secret</value>.
std::optional<Range> NameElement(Key& key) {
    const std::string_view p = key.p();
    if (key.start == 0 || p[key.start - 1] != '>' || !StartsNoCase(p, key.end, "</name>"))
        return std::nullopt;
    size_t w = key.end + 7;
    while (w < p.size() && Space(p[w])) ++w;
    if (!StartsNoCase(p, w, "<value>")) return std::nullopt;
    return ContentAt(key.r, w + 7);
}

// The element's own name, with or without a namespace prefix and attributes:
// its value="..." attribute, else its content; an empty element has none.
// <password>v</password>, <cfg:Password kind="x">v<..., <password value="v"/>.
std::optional<Range> ElementName(Key& key) {
    const std::string_view p = key.p();
    if (!key.tag.InStartTag()) return std::nullopt;
    const size_t open = key.tag.open;
    bool named = key.start == open + 1;
    if (!named && key.start > open + 2 && p[key.start - 1] == ':') {
        named = true;
        for (size_t i = open + 1; i + 1 < key.start; ++i) named = named && NameChar(p[i]);
    }
    if (!named ||
        !(key.end < p.size() && (Space(p[key.end]) || p[key.end] == '>' || p[key.end] == '/')))
        return std::nullopt;
    key.tag.FindEnd();
    if (key.tag.value.second > key.tag.value.first) return key.tag.value;
    if (p[key.tag.close - 1] == '/') return Range{key.end, key.end};
    return ElementContent(key.r, key.tag.close);
}

// password=v, password: v, password := v, 'password' => v: a separator after
// the name (and the quotes that close it), then the value.
std::optional<Range> Separated(Key& key) {
    const std::string_view p = key.p();
    size_t k = key.end;
    while (k < p.size() && Quote(p[k])) ++k;
    while (k < p.size() && Blank(p[k])) ++k;
    if (k >= p.size() || (p[k] != '=' && p[k] != ':')) return std::nullopt;
    ++k;
    if (k < p.size() && ((p[k - 1] == ':' && p[k] == '=') || (p[k - 1] == '=' && p[k] == '>'))) ++k;
    return ValueAt(key, k);
}

// define('DB_PASSWORD', 'v'): a quoted name as a call's first argument, its
// value the second.
std::optional<Range> CallArgument(Key& key) {
    const std::string_view p = key.p();
    if (!key.QuotedBy() || key.start < 2 || p[key.start - 2] != '(') return std::nullopt;
    size_t k = key.end + 1;
    while (k < p.size() && Blank(p[k])) ++k;
    if (k >= p.size() || p[k] != ',') return std::nullopt;
    return ValueAt(key, k + 1);
}

// -password v, --password "v", /pwd v, -Password (expression): an option of
// a command line and its argument.
std::optional<Range> Option(Key& key) {
    const std::string_view p = key.p();
    size_t k = key.end;
    while (k < p.size() && Blank(p[k])) ++k;
    if (k == key.end || k >= p.size() || LineEnd(p[k]) || !OptionAt(p, key.start))
        return std::nullopt;
    return OptionValue(key.r, k, key.in);
}

// PASSWD v and machine h login u password v: a value set off by blanks only,
// where the key is the first word of its line or the line is a .netrc entry
// (it starts with "machine" or "default"); the rest of the line.
std::optional<Range> BlankSeparated(Key& key) {
    const std::string_view p = key.p();
    if (key.end >= p.size() || !Blank(p[key.end]) || key.in.attrQuote != 0 || key.tag.InStartTag())
        return std::nullopt;
    size_t k = key.end;
    while (k < p.size() && Blank(p[k])) ++k;
    if (k >= p.size() || LineEnd(p[k]) || Closes(key.r, k, key.in)) return std::nullopt;
    // "Password file: x" names a field of its own.
    if (KeyAt(p, k)) return std::nullopt;
    const size_t first = key.line.FirstWord();
    auto word = [&](std::string_view w) {
        return StartsNoCase(p, first, w) && first + w.size() < p.size() &&
               Blank(p[first + w.size()]);
    };
    const bool netrc = word("machine") || word("default");
    if (first != key.start && !netrc) return std::nullopt;
    // A JSON string of one line is read as any line: a name such as
    // "Password Manager" is hidden as well, since a one-line file or a
    // command's output may hold "PASSWD v" just so.
    if (Quote(p[k])) return Range{k + 1, QuotedEnd(key.r, k, false, key.in)};
    return Range{k, RestOfLine(key.r, k, key.in)};
}

// The rules in the order they are tried. The syntax of where a key stands
// decides which applies; the first that does gives the value.
//
//   rule              the key stands                      its value
//   NamedByAttribute  as a tag's whole attribute value    value="..." or the content
//   NameElement       as the text of <name>               the next <value> element
//   ElementName       as a start tag's name               value="..." or the content
//   Separated         before = : := => (quotes skipped)   quoted, braced, a block, bare
//   CallArgument      as a call's first quoted argument   the second argument
//   Option            as a command-line option            the next argument
//   BlankSeparated    first on its line, or on .netrc's   a quoted value or the rest of the line
//
// A key that none of them takes carries no value.
constexpr KeyRule kKeyRules[] = {NamedByAttribute, NameElement, ElementName,   Separated,
                                 CallArgument,     Option,      BlankSeparated};

Range KeyValue(Key& key) {
    for (const KeyRule rule : kKeyRules)
        if (auto value = rule(key)) return *value;
    return {key.end, key.end};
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
    LineScan line{r};
    size_t i = 0;
    while (i < p.size()) {
        tag.Advance(i);
        line.Advance(i);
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
            Enclosure in;
            in.attrQuote = tag.InStartTag() ? tag.quote : 0;
            in.content = tag.content;
            in.cdata = tag.cdata;
            // A key that ends its string ("password": ...) is not inside it.
            in.string = line.inString && !(j < p.size() && p[j] == '"');
            Key key{r, keyStart, j, tag, line, in};
            value = KeyValue(key);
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

size_t ConnectionValueEnd(std::string_view text, size_t at) {
    if (at >= text.size()) return at;
    const ReadText r = PlainText(text);
    if (Quote(text[at])) {
        const size_t e = QuotedEnd(r, at, false);
        return e < text.size() && text[e] == text[at] ? e + 1 : e;
    }
    if (text[at] == '{') return BracedEnd(r, at);
    return BareEnd(r, at, {});
}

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
    CoverForms(text, OffsetMap{}, nvxlogger::TextSearch(SecretForms(secrets)), cover);
    return EraseAll(WriteMasked(text, cover), "Password:");
}

void AppendMaskedConfidential(std::string& out, std::string_view text,
                              const std::vector<std::string>& secrets, TextForm form) {
    Cover cover(text.size(), false);
    const nvxlogger::TextSearch forms(SecretForms(secrets));
    CoverForms(text, OffsetMap{}, forms, cover);
    if (form == TextForm::Json) {
        // A secret may stand in the text escaped (\u00fc for ü).
        ReadText r = ReadJson(text);
        r.json = text;
        CoverForms(r.text, r.at, forms, cover);
        CoverPasswordValues(r, cover);
        CoverJsonTextPairs(r, cover);
    } else {
        const ReadText r = PlainText(text);
        CoverPasswordValues(r, cover);
        CoverJsonPairs(r.text, 0, r.text.size(), nullptr, cover);
    }
    const size_t start = out.size();
    WriteMasked(out, text, cover, form == TextForm::Xml);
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
