#include "pkg/nvx-shared/nvxlogger/base64_forms.h"

#include <algorithm>

#include "pkg/nvx-shared/nvxlogger/escape_reading.h"
#include "pkg/nvx-shared/nvxlogger/spelled_runs.h"
#include "pkg/nvx-shared/nvxlogger/whole_characters.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/platform/crypto.h"

namespace quillet::nvxlogger {
namespace {

using Run = TextSearch::Run;

// A character of either alphabet.
bool Base64Character(char c) {
    return unicode::AsciiAlnum(c) || c == '+' || c == '/' || c == '-' || c == '_';
}

// How many bytes the ASCII character written at `at` takes (0 for none),
// read into c: the byte as it stands, or JSON's \/ and \u00HH (their
// backslash also escaped, as a JSON document holds a captured JSON text), or
// a URL's %HH.
size_t CharacterAt(std::string_view text, size_t at, char& c) {
    if (at >= text.size()) return 0;
    int64_t b = -1;
    size_t taken = 0;
    if (text[at] == '\\') {
        const size_t after = text.substr(at, 2) == "\\\\" ? at + 2 : at + 1;
        if (after < text.size() && text[after] == '/') {
            b = '/';
            taken = after + 1 - at;
        } else if (text.substr(after, 3) == "u00") {
            b = HexValue(text, after + 3, 2);
            taken = after + 5 - at;
        }
    } else if (text[at] == '%') {
        b = HexValue(text, at + 1, 2);
        taken = 3;
    } else {
        b = static_cast<unsigned char>(text[at]);
        taken = 1;
    }
    if (b < 0 || b >= 0x80) return 0;
    c = static_cast<char>(b);
    return taken;
}

// How many bytes the ASCII character written just before `end` takes, as
// CharacterAt reads it (the longest escape first).
size_t CharacterBefore(std::string_view text, size_t end, char& c) {
    for (size_t taken : {7, 6, 3, 2, 1}) {
        if (taken <= end && CharacterAt(text, end - taken, c) == taken) return taken;
    }
    return 0;
}

// Whether one of the searched texts spells the piece's first bytes (or,
// with atEnd, its last bytes).
bool Spells(const TextSearch& search, std::string_view piece, bool atEnd) {
    if (search.empty()) return false;
    const std::vector<Run> found = SpelledRuns(piece, search);
    if (found.empty()) return false;
    return atEnd ? found.back().end == piece.size() : found.front().begin == 0;
}

}  // namespace

Base64Forms::Base64Forms(const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (size_t offset = 0; offset < 3; ++offset) {
            // The secret after `offset` bytes of the text before it: the
            // characters of bits [8 * offset, 8 * (offset + n)) alone.
            const std::string encoded =
                platform::crypto::Base64Encode(std::string(offset, '\0') + secret);
            const size_t bits = 8 * (offset + secret.size());
            const size_t first = (8 * offset + 5) / 6, last = bits / 6;
            if (last < first + kShortestBase64Form) continue;
            Form form;
            form.text = encoded.substr(first, last - first);
            form.before = offset != 0;
            // A last character shared with the padding: the encoding ends
            // with 2 "=" after 1 byte of a three, 1 after 2.
            const size_t rest = (offset + secret.size()) % 3;
            form.padding = rest == 0 ? 0 : static_cast<uint8_t>(3 - rest);
            std::string urlSafe = form.text;
            std::replace(urlSafe.begin(), urlSafe.end(), '+', '-');
            std::replace(urlSafe.begin(), urlSafe.end(), '/', '_');
            const bool differs = urlSafe != form.text;
            forms_.push_back(form);
            if (differs) {
                form.text = std::move(urlSafe);
                forms_.push_back(std::move(form));
            }
        }
    }
    for (const Form& f : forms_) texts_.push_back(f.text);
    std::sort(texts_.begin(), texts_.end());
    texts_.erase(std::unique(texts_.begin(), texts_.end()), texts_.end());
    // The forms by what a run that begins or ends with one takes beside it.
    std::vector<std::string> before, padded[2];
    for (const Form& f : forms_) {
        if (f.before) before.push_back(f.text);
        if (f.padding != 0) padded[f.padding - 1].push_back(f.text);
    }
    begins_ = TextSearch(before);
    endsOne_ = TextSearch(padded[0]);
    endsTwo_ = TextSearch(padded[1]);
}

std::vector<Run> Base64Forms::Widen(std::string_view text, std::vector<Run> runs) const {
    if (runs.empty() || forms_.empty()) return runs;
    bool widened = false;
    char c = 0;
    for (Run& r : runs) {
        // A run's own bytes are searched again: an occurrence that a run
        // begins or ends with lies inside it, however the text escapes it.
        const std::string_view piece = text.substr(r.begin, r.end - r.begin);
        if (Spells(begins_, piece, false)) {
            const size_t taken = CharacterBefore(text, r.begin, c);
            if (taken != 0 && Base64Character(c)) {
                r.begin -= taken;
                widened = true;
            }
        }
        const int padding = Spells(endsTwo_, piece, true)   ? 2
                            : Spells(endsOne_, piece, true) ? 1
                                                            : 0;
        if (padding == 0) continue;
        size_t taken = CharacterAt(text, r.end, c);
        if (taken == 0 || !Base64Character(c)) continue;
        r.end += taken;
        widened = true;
        for (int p = 0; p < padding; ++p) {
            taken = CharacterAt(text, r.end, c);
            if (taken == 0 || c != '=') break;
            r.end += taken;
        }
    }
    if (!widened) return runs;
    std::vector<Run> joined;
    for (const Run& r : runs) {
        if (!joined.empty() && joined.back().end >= r.begin)
            joined.back().end = std::max(joined.back().end, r.end);
        else
            joined.push_back(r);
    }
    return WholeCharacterRuns(text, std::move(joined));
}

}  // namespace quillet::nvxlogger
