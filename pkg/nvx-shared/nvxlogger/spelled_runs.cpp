#include "pkg/nvx-shared/nvxlogger/spelled_runs.h"

#include <algorithm>

#include "pkg/nvx-shared/nvxlogger/whole_characters.h"

namespace quillet::nvxlogger {
namespace {

using Run = TextSearch::Run;

constexpr Escapes kReadings[] = {Escapes::Backslash, Escapes::Markup, Escapes::Percent,
                                 Escapes::DoubledQuotes, Escapes::BackslashDoubledQuotes};

// How many bytes a window takes beyond its ends to reach a whole character.
constexpr int kCharacterTail = 3;

bool Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Searches one reading of a text piece by piece: each window holds a stretch
// of escapes no two of which stand farther apart than `margin` bytes, with
// `margin` bytes of the text on either side (the longest searched text less
// one), read. An occurrence that takes an escape lies inside a window; one
// that takes none is found in the text as it stands.
class WindowSearch {
  public:
    explicit WindowSearch(const TextSearch& search)
        : search_(search), margin_(search.LongestText() - 1) {}

    // Adds to out the runs of occurrences in the reading of text that take
    // an escape, in the offsets of text (mapped on through `to` when given).
    void Read(std::string_view text, Escapes kind, const OffsetMap* to, std::vector<Run>& out) {
        text_ = text;
        to_ = to;
        EscapeScan scan(text, kind);
        Escape e;
        bool open = false;
        size_t end = 0;  // the end of the last escape read
        for (size_t at = scan.Next(0, e); at < text.size(); at = scan.Next(end, e)) {
            if (open && at - end <= margin_) {
                Literal(end, at);
            } else {
                if (open) Flush(end, out);
                size_t start = at - std::min(at - end, margin_);
                for (int k = 0; k < kCharacterTail && start > end && Continuation(text[start]); ++k)
                    --start;
                window_.clear();
                at_.clear();
                escapes_.clear();
                Literal(start, at);
                open = true;
            }
            escapes_.push_back({window_.size(), window_.size() + e.size});
            at_.Note(window_.size(), at, e.size == 1 ? 1 : 0);
            window_.append(e.text());
            end = at + e.taken;
        }
        if (open) Flush(end, out);
    }

  private:
    void Literal(size_t begin, size_t end) {
        if (end <= begin) return;
        at_.Note(window_.size(), begin, 1);
        window_.append(text_.substr(begin, end - begin));
    }

    void Flush(size_t end, std::vector<Run>& out) {
        size_t tail = std::min(text_.size(), end + margin_);
        for (int k = 0; k < kCharacterTail && tail < text_.size() && Continuation(text_[tail]); ++k)
            ++tail;
        Literal(end, tail);
        at_.Note(window_.size(), tail, 1);
        // Whether an occurrence takes a byte that an escape reads as.
        const auto takesEscape = [this](size_t begin, size_t size) {
            const auto it = std::upper_bound(escapes_.begin(), escapes_.end(), begin,
                                             [](size_t b, const Run& e) { return b < e.end; });
            return it != escapes_.end() && it->begin < begin + size;
        };
        for (const Run& r : WholeCharacterRuns(window_, search_.Runs(window_, takesEscape))) {
            size_t begin = at_[r.begin], stop = at_[r.end];
            if (to_) {
                begin = (*to_)[begin];
                stop = (*to_)[stop];
            }
            out.push_back({begin, stop});
        }
    }

    const TextSearch& search_;
    const size_t margin_;
    std::string_view text_;
    const OffsetMap* to_ = nullptr;
    // The window: its bytes as read, their offsets in text_, and the bytes
    // that each escape reads as among them.
    std::string window_;
    OffsetMap at_;
    std::vector<Run> escapes_;
};

}  // namespace

std::vector<Run> SpelledRuns(std::string_view text, const TextSearch& search, const ReadText* json,
                             const std::function<bool(size_t, size_t)>& keep) {
    if (search.empty()) return {};
    std::vector<Run> runs;
    WindowSearch windows(search);
    std::optional<ReadText> read;
    if (!json) {
        runs = keep ? search.Runs(text, keep) : search.Runs(text);
        // Those of the backslash reading come with the reading.
        for (Escapes kind : {Escapes::Markup, Escapes::Percent, Escapes::DoubledQuotes})
            windows.Read(text, kind, nullptr, runs);
        read = ReadEscapes(text, Escapes::Backslash);
        json = read ? &*read : nullptr;
    }
    if (json) {
        // The backslash reading holds every byte that the text holds outside
        // its escapes; it is searched whole, and then around each escape of
        // each reading of it.
        const auto keepRead = [&](size_t at, size_t size) {
            const size_t begin = json->at[at];
            return keep(begin, json->at[at + size] - begin);
        };
        const std::vector<Run> found =
            keep ? search.Runs(json->text, keepRead) : search.Runs(json->text);
        for (const Run& r : WholeCharacterRuns(json->text, found))
            runs.push_back({json->at[r.begin], json->at[r.end]});
        for (Escapes kind : kReadings) windows.Read(json->text, kind, &json->at, runs);
    }
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.begin < b.begin; });
    // Runs that overlap are joined here, those that meet by the widening.
    std::vector<Run> joined;
    for (const Run& r : runs) {
        if (r.begin >= r.end) continue;
        if (!joined.empty() && joined.back().end > r.begin)
            joined.back().end = std::max(joined.back().end, r.end);
        else
            joined.push_back(r);
    }
    return WholeCharacterRuns(text, std::move(joined));
}

}  // namespace quillet::nvxlogger
