// The readings of a text's escapes and the search for secrets around them,
// on any bytes: a reading is never longer than its text and maps each of its
// bytes, in order, into the text; the runs of the search are in order, apart
// and inside the text, and hold every occurrence that a reading read whole
// holds of a text cut from that reading. The input is "secret\ntext".
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pkg/nvx-shared/nvxlogger/escape_reading.h"
#include "pkg/nvx-shared/nvxlogger/spelled_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet::nvxlogger;
    const auto [secret, text] = quillet::fuzz::Split(quillet::fuzz::Text(data, size), '\n');
    constexpr Escapes kinds[] = {Escapes::Json,          Escapes::Backslash,
                                 Escapes::Markup,        Escapes::Percent,
                                 Escapes::DoubledQuotes, Escapes::BackslashDoubledQuotes};
    for (Escapes kind : kinds) {
        const std::optional<ReadText> r = ReadEscapes(text, kind);
        if (!r) continue;
        if (r->text.size() > text.size() || r->at[0] != 0 || r->at[r->text.size()] != text.size())
            __builtin_trap();
        for (size_t i = 0; i < r->text.size(); ++i) {
            if (r->at[i] > r->at[i + 1]) __builtin_trap();
        }
    }
    if (secret.empty()) return 0;
    const TextSearch search({std::string(secret)});
    const std::vector<TextSearch::Run> runs = SpelledRuns(text, search);
    std::vector<bool> covered(text.size(), false);
    size_t end = 0;
    for (const TextSearch::Run& run : runs) {
        if (run.begin < end || run.begin >= run.end || run.end > text.size()) __builtin_trap();
        for (size_t i = run.begin; i < run.end; ++i) covered[i] = true;
        end = run.end;
    }
    // The secret as the text stands and in each reading of it that one
    // scan reads whole.
    for (Escapes kind :
         {Escapes::Backslash, Escapes::Markup, Escapes::Percent, Escapes::DoubledQuotes}) {
        const std::optional<ReadText> r = ReadEscapes(text, kind);
        if (!r) continue;
        for (size_t i = r->text.find(secret); i != std::string::npos;
             i = r->text.find(secret, i + 1)) {
            for (size_t k = r->at[i]; k < r->at[i + secret.size()]; ++k) {
                if (!covered[k]) __builtin_trap();
            }
        }
    }
    for (size_t i = text.find(secret); i != std::string_view::npos; i = text.find(secret, i + 1)) {
        for (size_t k = i; k < i + secret.size(); ++k) {
            if (!covered[k]) __builtin_trap();
        }
    }
    return 0;
}
