#include "pkg/agent-types/utils/secrets.h"

#include <algorithm>
#include <cstdint>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/text_search.h"
#include "pkg/nvx-shared/nvxlogger/whole_characters.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/utf8.h"
#include "pkg/platform/query_escape.h"

namespace quillet::utils {

namespace {

using unicode::AsciiAlnum;

// Adds form to forms unless it is there already.
void Add(std::vector<std::string>& forms, std::string form) {
    if (std::find(forms.begin(), forms.end(), form) == forms.end())
        forms.push_back(std::move(form));
}

// The text as a JSON text may write it: every character outside ASCII as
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

// The secret as URL writers write it: as a query (a blank as "+"), as a path
// (a blank as "%20") and with every byte but letters and digits escaped, hex
// digits in either case. A fixed set of whole-text forms: a writer escapes
// all of a text by one rule.
void AddUrlForms(std::vector<std::string>& forms, std::string_view secret) {
    for (bool upper : {true, false}) {
        Add(forms, platform::PercentEscape(secret, {.upperHex = upper}));
        Add(forms, platform::PercentEscape(secret, {.plusForBlank = false, .upperHex = upper}));
        Add(forms, platform::PercentEscape(secret,
                                           {.keep = "", .plusForBlank = false, .upperHex = upper}));
    }
}

// The inside of the text's JSON string literal as JSON writers write it:
// with and without the escapes of "<", ">" and "&", "/" as it stands or as
// "\/", characters outside ASCII as they stand or as \uXXXX in either case.
void AddJsonForms(std::vector<std::string>& forms, std::string_view text) {
    for (bool html : {true, false}) {
        std::string quoted;
        json::AppendQuoted(quoted, text, html);
        quoted = quoted.substr(1, quoted.size() - 2);
        for (const std::string& slashes : {quoted, ReplaceAll(quoted, "/", "\\/")}) {
            Add(forms, slashes);
            Add(forms, JsonUnicodeEscapes(slashes, false));
            Add(forms, JsonUnicodeEscapes(slashes, true));
        }
    }
}

// The text with each quote of the given kind doubled, as SQL, VBScript, cmd,
// PowerShell and CSV write it inside a string quoted with it.
std::string DoubledQuotes(std::string_view text, char quote) {
    const std::string one(1, quote);
    return ReplaceAll(text, one, one + one);
}

// Every form of one secret: as it stands, shell-quoted, URL-escaped, with
// \uXXXX escapes; then, as it stands and with either kind of quote doubled,
// inside a JSON string.
std::vector<std::string> FormsOf(const std::string& secret) {
    std::vector<std::string> forms{secret};
    Add(forms, ShellQuote(secret));
    AddUrlForms(forms, secret);
    Add(forms, JsonUnicodeEscapes(secret, false));
    Add(forms, JsonUnicodeEscapes(secret, true));
    for (const std::string& quoted :
         {secret, DoubledQuotes(secret, '\''), DoubledQuotes(secret, '"')}) {
        Add(forms, quoted);
        AddJsonForms(forms, quoted);
    }
    return forms;
}

std::vector<std::string> SecretForms(const std::vector<std::string>& secrets) {
    std::vector<std::string> forms;
    for (const auto& s : secrets) {
        if (s.empty()) continue;
        for (auto& form : FormsOf(s)) forms.push_back(std::move(form));
    }
    return forms;
}

// Every occurrence of a form in text, all forms in one pass; at maps each
// byte of text to the byte of the written text it was read from (identity
// when null).
void CoverForms(std::string_view text, const OffsetMap* at, const nvxlogger::TextSearch& forms,
                MaskCover& cover) {
    for (const auto& run : nvxlogger::WholeCharacterRuns(text, forms.Runs(text))) {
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
        std::vector<std::string> own;
        AddJsonForms(own, secret);
        for (auto& form : own) {
            if (form != secret) Add(forms, std::move(form));
        }
    }
    return forms;
}

std::vector<std::string> SecretTextForms(const std::vector<std::string>& secrets) {
    return SecretForms(secrets);
}

}  // namespace quillet::utils
