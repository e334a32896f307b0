#include "pkg/agent-types/utils/secrets.h"

#include <algorithm>
#include <cstdint>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/text_search.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/utf8.h"
#include "pkg/platform/query_escape.h"

namespace quillet::utils {

namespace {

using unicode::AsciiAlnum;
using unicode::AsciiLower;

// The query-escaped form with its hex digits in lower case (%2f for "/").
std::string LowerHexEscapes(std::string escaped) {
    for (size_t i = 0; i + 2 < escaped.size(); ++i) {
        if (escaped[i] != '%') continue;
        escaped[i + 1] = AsciiLower(escaped[i + 1]);
        escaped[i + 2] = AsciiLower(escaped[i + 2]);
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
        forms.push_back(platform::QueryEscape(s));
        forms.push_back(LowerHexEscapes(platform::QueryEscape(s)));
        forms.push_back(JsonUnicodeEscapes(s, false));
        forms.push_back(JsonUnicodeEscapes(s, true));
    }
    return forms;
}

// Every occurrence of a form in text, all forms in one pass; at maps each
// byte of text to the byte of the written text it was read from (identity
// when null).
void CoverForms(std::string_view text, const OffsetMap* at, const nvxlogger::TextSearch& forms,
                MaskCover& cover) {
    for (const auto& run : forms.Runs(text)) {
        if (at)
            CoverRange(cover, (*at)[run.begin], (*at)[run.end]);
        else
            CoverRange(cover, run.begin, run.end);
    }
}

}  // namespace

void CoverSecretForms(std::string_view text, const JsonRead* json,
                      const std::vector<std::string>& secrets, MaskCover& cover) {
    const nvxlogger::TextSearch forms(SecretForms(secrets));
    if (forms.empty()) return;
    CoverForms(text, nullptr, forms, cover);
    if (json) CoverForms(json->text, &json->at, forms, cover);
}

std::string ShellQuote(std::string_view text) {
    if (text.empty()) return "''";
    bool safe = true;
    for (char c : text) {
        if (!AsciiAlnum(c) && std::string_view("_@%+=:,./-").find(c) == std::string_view::npos) {
            safe = false;
            break;
        }
    }
    if (safe) return std::string(text);
    return "'" + ReplaceAll(text, "'", "'\"'\"'") + "'";
}

std::string ClearNixPassword(std::string_view text, const std::vector<std::string>& secrets) {
    MaskCover cover(text.size(), kShown);
    CoverSecretForms(text, nullptr, secrets, cover);
    std::string out;
    AppendMaskedCopy(out, text, cover);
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
