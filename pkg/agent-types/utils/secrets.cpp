#include "pkg/agent-types/utils/secrets.h"

#include <algorithm>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/nvxlogger/spelled_runs.h"
#include "pkg/nvx-shared/nvxlogger/text_search.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::utils {

namespace {

using unicode::AsciiAlnum;

// Whether the quote at i of a JSON document is one of the document's own:
// no odd number of backslashes stands before it.
bool DocumentQuote(std::string_view text, size_t i) {
    if (text[i] != '"') return false;
    size_t backslashes = 0;
    while (backslashes < i && text[i - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 0;
}

// Marks [begin, end) of a JSON document but its own quotes: a secret that a
// reading of a string's escapes spells up to a quote that ends the string
// (a doubled quote read across it) leaves the document whole.
void CoverInsideStrings(MaskCover& cover, std::string_view text, size_t begin, size_t end) {
    end = std::min(end, text.size());
    size_t from = begin;
    for (size_t i = begin; i < end; ++i) {
        if (!DocumentQuote(text, i)) continue;
        CoverRange(cover, from, i);
        from = i + 1;
    }
    CoverRange(cover, from, end);
}

}  // namespace

std::vector<std::string> SecretTextForms(const std::vector<std::string>& secrets) {
    std::vector<std::string> forms;
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        forms.push_back(secret);
        std::string quoted = ShellQuote(secret);
        if (quoted != secret) forms.push_back(std::move(quoted));
    }
    return forms;
}

void CoverSecretForms(std::string_view text, const JsonRead* json,
                      const std::vector<std::string>& secrets, MaskCover& cover) {
    const nvxlogger::TextSearch forms(SecretTextForms(secrets));
    if (forms.empty()) return;
    for (const auto& run : nvxlogger::SpelledRuns(text, forms, json)) {
        if (json)
            CoverInsideStrings(cover, text, run.begin, run.end);
        else
            CoverRange(cover, run.begin, run.end);
    }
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

}  // namespace quillet::utils
