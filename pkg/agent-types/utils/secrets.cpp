#include "pkg/agent-types/utils/secrets.h"

#include <algorithm>

#include "pkg/agent-types/utils/strings.h"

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

void CoverSecrets(std::string_view text, const std::vector<std::string>& secrets, Cover& cover) {
    std::vector<std::string> forms;
    for (const auto& s : secrets) {
        if (s.empty()) continue;
        forms.push_back(s);
        forms.push_back(ShellQuote(s));
        forms.push_back(QueryEscape(s));
    }
    for (const auto& f : forms) {
        for (size_t at = text.find(f); at != std::string_view::npos; at = text.find(f, at + 1))
            CoverRange(cover, at, at + f.size());
    }
}

// One marker per run of masked bytes.
std::string WriteMasked(std::string_view text, const Cover& cover) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!cover[i]) {
            out += text[i++];
            continue;
        }
        out += kMarker;
        while (i < text.size() && cover[i]) ++i;
    }
    return out;
}

// The text as read, with the offset in the written text of each of its bytes
// (and one more entry for the end), so that ranges found in the read text
// cover the written bytes that stand for them.
struct ReadText {
    std::string text;
    std::vector<size_t> at;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The escapes that matter for finding passwords inside JSON strings; every
// other byte is read as it stands.
ReadText ReadJson(std::string_view in) {
    ReadText r;
    r.text.reserve(in.size());
    r.at.reserve(in.size() + 1);
    size_t i = 0;
    while (i < in.size()) {
        r.at.push_back(i);
        if (in[i] != '\\' || i + 1 >= in.size()) {
            r.text += in[i++];
            continue;
        }
        const char e = in[i + 1];
        if (e == 'u' && i + 5 < in.size()) {
            int v = 0;
            bool hex = true;
            for (size_t k = 2; k < 6 && hex; ++k) {
                int d = HexDigit(in[i + k]);
                hex = d >= 0;
                v = v * 16 + d;
            }
            if (hex && v > 0 && v < 0x80) {
                r.text += static_cast<char>(v);
                i += 6;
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
    r.at.push_back(in.size());
    return r;
}

// Whether the byte at `at` stands inside a start tag: the nearest "<" or ">"
// before it is a "<" that does not open an end tag.
bool InStartTag(std::string_view p, size_t at) {
    while (at > 0) {
        --at;
        if (p[at] == '>') return false;
        if (p[at] == '<') return at + 1 < p.size() && p[at + 1] != '/';
    }
    return false;
}

// The end of a quoted value that starts after the quote at `q`: the closing
// quote, or the end of the line when none follows.
size_t QuotedEnd(std::string_view p, size_t q) {
    size_t e = q + 1;
    while (e < p.size() && p[e] != p[q] && p[e] != '\n' && p[e] != '\r') ++e;
    return e;
}

// The value range of a password key whose name ends before `j`; begin == end
// when the key carries no value.
std::pair<size_t, size_t> KeyValue(std::string_view p, size_t keyStart, size_t j) {
    size_t k = j;
    while (k < p.size() && (p[k] == '"' || p[k] == '\'')) ++k;
    while (k < p.size() && Blank(p[k])) ++k;
    if (k >= p.size()) return {k, k};
    if (p[k] == '=' || p[k] == ':') {
        ++k;
        while (k < p.size() && Blank(p[k])) ++k;
        if (k < p.size() && (p[k] == '"' || p[k] == '\'')) return {k + 1, QuotedEnd(p, k)};
        size_t v = k;
        while (v < p.size() && !Space(p[v]) &&
               std::string_view(";&,<>\"'").find(p[v]) == std::string_view::npos)
            ++v;
        return {k, v};
    }
    if (!InStartTag(p, keyStart)) return {k, k};
    if (p[k] == '>') {
        // <password>secret</password>, <property name="password">secret<...,
        // and one wrapping element: <var name='password'><string>secret<...
        size_t v = k + 1;
        size_t w = v;
        while (w < p.size() && Space(p[w])) ++w;
        if (w + 1 < p.size() && p[w] == '<' && AlphaAscii(p[w + 1])) {
            size_t close = p.find('>', w);
            if (close == std::string_view::npos || p[close - 1] == '/') return {k, k};
            v = close + 1;
        }
        size_t e = p.find('<', v);
        return {v, e == std::string_view::npos ? p.size() : e};
    }
    // name="password" value="secret"
    if (StartsNoCase(p, k, "value")) {
        size_t e = k + 5;
        while (e < p.size() && Blank(p[e])) ++e;
        if (e < p.size() && p[e] == '=') {
            ++e;
            while (e < p.size() && Blank(p[e])) ++e;
            if (e < p.size() && (p[e] == '"' || p[e] == '\'')) return {e + 1, QuotedEnd(p, e)};
        }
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
    size_t i = 0;
    while (i < p.size()) {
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
            value = KeyValue(p, keyStart, j);
            next = std::max(j, value.second);
        } else if (p.compare(i, 3, "://") == 0) {
            value = UrlPassword(p, i);
            next = std::max(i + 3, value.second);
        }
        if (value.second > value.first) CoverRange(cover, r.at[value.first], r.at[value.second]);
        i = next;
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

std::string ClearNixPassword(std::string_view text, const std::vector<std::string>& secrets) {
    Cover cover(text.size(), false);
    CoverSecrets(text, secrets, cover);
    return ReplaceAll(WriteMasked(text, cover), "Password:", "");
}

std::string MaskConfidential(std::string_view text, const std::vector<std::string>& secrets,
                             TextForm form) {
    Cover cover(text.size(), false);
    CoverSecrets(text, secrets, cover);
    if (form == TextForm::Json) {
        CoverPasswordValues(ReadJson(text), cover);
    } else {
        ReadText r{std::string(text), {}};
        r.at.resize(text.size() + 1);
        for (size_t i = 0; i <= text.size(); ++i) r.at[i] = i;
        CoverPasswordValues(r, cover);
    }
    return ReplaceAll(WriteMasked(text, cover), "Password:", "");
}

}  // namespace quillet::utils
