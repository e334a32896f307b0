#include "pkg/agent-types/utils/secrets.h"

#include <algorithm>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/nvxlogger/secret_search.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::utils {

namespace {

using unicode::AsciiAlnum;

// Whether the quote at i of a JSON document is one of the document's own:
// no odd number of backslashes stands before it.
bool DocumentQuote(std::string_view doc, size_t i) {
    if (doc[i] != '"') return false;
    size_t backslashes = 0;
    while (backslashes < i && doc[i - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 0;
}

// Which bytes of a JSON document lie inside its strings (their quotes not),
// read forward once, however many runs ask.
class DocumentStrings {
  public:
    explicit DocumentStrings(std::string_view doc) : doc_(doc) {}

    // Whether byte i lies inside a string; i never goes back.
    bool Inside(size_t i) {
        while (read_ < i) {
            const char c = doc_[read_];
            if (inside_ && c == '\\') {
                read_ += 2;  // the byte after it is inside too
                continue;
            }
            if (c == '"') inside_ = !inside_;
            ++read_;
        }
        if (read_ > i) return true;
        return inside_ && doc_[i] != '"';
    }

  private:
    std::string_view doc_;
    size_t read_ = 0;  // the bytes before it are read
    bool inside_ = false;
};

// Marks [begin, end) of a JSON document, but none of its bytes outside its
// strings: a secret that a reading of a string's escapes spells up to the
// quote that ends the string (a doubled quote read across it, a backslash
// read before it) leaves the document whole.
void CoverInsideStrings(MaskCover& cover, std::string_view doc, size_t begin, size_t end,
                        DocumentStrings& strings) {
    end = std::min(end, doc.size());
    bool own = false;
    for (size_t i = begin; i < end && !own; ++i) own = DocumentQuote(doc, i);
    if (!own) {
        CoverRange(cover, begin, end);
        return;
    }
    for (size_t i = begin; i < end; ++i) {
        if (strings.Inside(i)) CoverRange(cover, i, i + 1);
    }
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
    const nvxlogger::SecretSearch forms(SecretTextForms(secrets));
    if (forms.empty()) return;
    DocumentStrings strings(text);
    for (const auto& run : forms.Runs(text, json)) {
        if (json)
            CoverInsideStrings(cover, text, run.begin, run.end, strings);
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
