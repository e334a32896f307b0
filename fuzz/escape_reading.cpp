// The readings of a text's escapes and the search for secrets around them,
// on any bytes: a reading is never longer than its text and maps each of its
// bytes, in order, into the text; the runs of the search are in order, apart
// and inside the text, and hold every occurrence of the secret that the text
// holds or that a reading read whole holds, in each chain of up to three
// readings of any kinds. The input is "secret\ntext".
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pkg/nvx-shared/nvxlogger/escape_reading.h"
#include "pkg/nvx-shared/nvxlogger/spelled_runs.h"

namespace {

using namespace quillet::nvxlogger;

void CheckReading(std::string_view text, const ReadText& r) {
    if (r.text.size() > text.size() || r.at[0] != 0 || r.at[r.text.size()] != text.size())
        __builtin_trap();
    for (size_t i = 0; i < r.text.size(); ++i) {
        if (r.at[i] > r.at[i + 1]) __builtin_trap();
    }
}

// Every occurrence of the secret in `read` (whose bytes stand at `at` in the
// text) is covered, and so is every one in each reading of it, `depth` more
// deep (`kinds`: the kinds of the chain that read it).
void CheckCovered(const std::string& read, const std::vector<size_t>& at, std::string_view secret,
                  const std::vector<bool>& covered, int depth, unsigned kinds) {
    for (size_t i = read.find(secret); i != std::string::npos; i = read.find(secret, i + 1)) {
        for (size_t k = at[i]; k < at[i + secret.size()]; ++k) {
            if (!covered[k]) __builtin_trap();
        }
    }
    if (depth == 0) return;
    for (Escapes kind : kReadings) {
        if ((kinds & KindBit(kind)) != 0 && !ReadAgain(kind)) continue;
        const std::optional<ReadText> r = ReadEscapes(read, kind);
        if (!r) continue;
        CheckReading(read, *r);
        std::vector<size_t> next(r->text.size() + 1);
        for (size_t i = 0; i <= r->text.size(); ++i) next[i] = at[r->at[i]];
        CheckCovered(r->text, next, secret, covered, depth - 1, kinds | KindBit(kind));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [secret, text] = quillet::fuzz::Split(quillet::fuzz::Text(data, size), '\n');
    if (const std::optional<ReadText> r = ReadEscapes(text, Escapes::Json)) CheckReading(text, *r);
    if (secret.empty()) {
        for (Escapes kind : kReadings) {
            if (const std::optional<ReadText> r = ReadEscapes(text, kind)) CheckReading(text, *r);
        }
        return 0;
    }
    const TextSearch search({std::string(secret)});
    const std::vector<TextSearch::Run> runs = SpelledRuns(text, search);
    std::vector<bool> covered(text.size(), false);
    size_t end = 0;
    for (const TextSearch::Run& run : runs) {
        if (run.begin < end || run.begin >= run.end || run.end > text.size()) __builtin_trap();
        for (size_t i = run.begin; i < run.end; ++i) covered[i] = true;
        end = run.end;
    }
    std::vector<size_t> identity(text.size() + 1);
    for (size_t i = 0; i <= text.size(); ++i) identity[i] = i;
    CheckCovered(std::string(text), identity, secret, covered, 3, 0);
    return 0;
}
