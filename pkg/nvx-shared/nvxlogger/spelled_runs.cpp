#include "pkg/nvx-shared/nvxlogger/spelled_runs.h"

#include <algorithm>
#include <array>

#include "pkg/nvx-shared/nvxlogger/whole_characters.h"

namespace quillet::nvxlogger {
namespace {

using Run = TextSearch::Run;

// How many readings are read on top of one another.
constexpr size_t kDepth = 3;
// How far before the first escape of the text, or after the last, a reading
// of a reading may differ from the text: each escape that a later reading
// reads takes at most kLongestEscape bytes, some of them of an escape that
// the reading before it read.
constexpr size_t kReach = kLongestEscape * (kDepth - 1);
// How many bytes a window takes beyond its ends to reach a whole character.
constexpr int kCharacterTail = 3;

bool Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The places where an escape of any of the readings starts in a text, in
// order, each with the end of its escape: the scans of every kind merged.
class EscapeStarts {
  public:
    explicit EscapeStarts(std::string_view text) : size_(text.size()) {
        for (size_t k = 0; k < std::size(kReadings); ++k) {
            scans_[k].emplace(text, kReadings[k]);
            Advance(k, 0);
        }
    }

    // The next escape's start and end; false when none is left.
    bool Next(size_t& begin, size_t& end) {
        size_t k = 0;
        for (size_t j = 1; j < std::size(kReadings); ++j) {
            if (at_[j] < at_[k]) k = j;
        }
        if (at_[k] >= size_) return false;
        begin = at_[k];
        end = end_[k];
        Advance(k, begin + 1);
        return true;
    }

  private:
    void Advance(size_t k, size_t from) {
        Escape e;
        at_[k] = scans_[k]->Next(from, e);
        end_[k] = at_[k] + e.taken;
    }

    size_t size_;
    std::array<std::optional<EscapeScan>, std::size(kReadings)> scans_;
    std::array<size_t, std::size(kReadings)> at_{}, end_{};
};

// Searches the readings of a text, and the readings of those up to kDepth
// deep, piece by piece: each window holds a stretch of the text's escapes (of
// any kind) no two of which stand farther apart than twice the reach of a
// window's edge, and on either side kReach bytes and `margin` bytes (the
// longest searched text less one) more. In every reading of a window the
// bytes outside it read as they stand, so an occurrence that takes an
// escape of any reading lies inside a window; one that takes none is found
// in the text as it stands.
class ComposedSearch {
  public:
    explicit ComposedSearch(const TextSearch& search)
        : search_(search), edge_(kReach + search.LongestText() - 1) {
        chain_.reserve(kDepth);
    }

    // Adds to out the runs of occurrences in the readings of text that take
    // an escape, in the offsets of text (mapped on through `to` when given).
    void Read(std::string_view text, const OffsetMap* to, std::vector<Run>& out) {
        text_ = text;
        to_ = to;
        out_ = &out;
        EscapeStarts starts(text);
        size_t begin = 0, end = 0, first = 0, last = 0;
        bool open = false;
        while (starts.Next(begin, end)) {
            if (open && begin <= last + 2 * edge_) {
                last = std::max(last, end);
                continue;
            }
            if (open) Window(first, last);
            first = begin;
            last = end;
            open = true;
        }
        if (open) Window(first, last);
    }

  private:
    // Reads and searches the window around the escapes in [first, last).
    void Window(size_t first, size_t last) {
        size_t begin = first - std::min(first, edge_);
        for (int k = 0; k < kCharacterTail && begin > 0 && Continuation(text_[begin]); ++k) --begin;
        size_t end = std::min(text_.size(), last + edge_);
        for (int k = 0; k < kCharacterTail && end < text_.size() && Continuation(text_[end]); ++k)
            ++end;
        begin_ = begin;
        window_ = text_.substr(begin, end - begin);
        Walk(window_, 0);
    }

    // Every reading of `from` (the window, or the last reading of the chain,
    // which holds the kinds of `read`), searched, and the readings of each in
    // turn; a reading that changes nothing ends its branch.
    void Walk(std::string_view from, unsigned read) {
        for (Escapes kind : kReadings) {
            if ((read & KindBit(kind)) != 0 && !ReadAgain(kind)) continue;
            std::optional<ReadText> reading = ReadEscapes(from, kind);
            if (!reading) continue;
            chain_.push_back(std::move(*reading));
            Search();
            if (chain_.size() < kDepth) Walk(chain_.back().text, read | KindBit(kind));
            chain_.pop_back();
        }
    }

    // The bytes [begin, end) of the last reading, in the window's offsets.
    Run InWindow(size_t begin, size_t end) const {
        for (size_t k = chain_.size(); k-- > 0;) {
            begin = chain_[k].at[begin];
            end = chain_[k].at[end];
        }
        return {begin, end};
    }

    void Search() {
        const std::string& read = chain_.back().text;
        // An occurrence that the window holds as it stands is the text's.
        const auto takesEscape = [&](size_t begin, size_t size) {
            const Run w = InWindow(begin, begin + size);
            return w.end - w.begin != size ||
                   window_.compare(w.begin, size, read, begin, size) != 0;
        };
        std::vector<Run> runs = search_.Runs(read, takesEscape);
        if (runs.empty()) return;
        // Widened to whole characters in each reading (whose escapes are
        // read), down to the window, and there to whole escapes too.
        for (size_t k = chain_.size(); k-- > 0;) {
            runs = WholeCharacterRuns(chain_[k].text, std::move(runs), Widening::Characters);
            for (Run& r : runs) r = {chain_[k].at[r.begin], chain_[k].at[r.end]};
        }
        for (const Run& r : WholeCharacterRuns(window_, std::move(runs))) {
            size_t begin = begin_ + r.begin, end = begin_ + r.end;
            if (to_) {
                begin = (*to_)[begin];
                end = (*to_)[end];
            }
            out_->push_back({begin, end});
        }
    }

    const TextSearch& search_;
    const size_t edge_;
    std::string_view text_;
    const OffsetMap* to_ = nullptr;
    std::vector<Run>* out_ = nullptr;
    // The window, its first byte's offset in text_, and the chain of readings
    // of it being searched, each a reading of the one before.
    std::string_view window_;
    size_t begin_ = 0;
    std::vector<ReadText> chain_;
};

}  // namespace

std::vector<Run> SpelledRuns(std::string_view text, const TextSearch& search, const ReadText* json,
                             const std::function<bool(size_t, size_t)>& keep) {
    if (search.empty()) return {};
    std::vector<Run> runs;
    ComposedSearch readings(search);
    if (!json) {
        runs = keep ? search.Runs(text, keep) : search.Runs(text);
        readings.Read(text, nullptr, runs);
    } else {
        // The document's reading holds every byte that the document holds
        // outside its escapes; it is searched whole, and its readings around
        // their escapes.
        const auto keepRead = [&](size_t at, size_t size) {
            const size_t begin = json->at[at];
            return keep(begin, json->at[at + size] - begin);
        };
        const std::vector<Run> found =
            keep ? search.Runs(json->text, keepRead) : search.Runs(json->text);
        for (const Run& r : WholeCharacterRuns(json->text, found))
            runs.push_back({json->at[r.begin], json->at[r.end]});
        readings.Read(json->text, &json->at, runs);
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
