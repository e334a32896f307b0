// Every occurrence of any of a set of texts, found in one pass over a text:
// an Aho-Corasick automaton over bytes, built once for the set. The masks of
// secrets search hundreds of forms at once (each secret as it stands, quoted
// and escaped) in documents of megabytes and in every log line.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::nvxlogger {

class TextSearch {
  public:
    // Bytes [begin, end) of a searched text.
    struct Run {
        size_t begin;
        size_t end;
    };

    // A search that finds nothing.
    TextSearch() = default;
    // Empty texts are left out (they would stand everywhere); a text given
    // twice counts once.
    explicit TextSearch(const std::vector<std::string>& texts);

    // Whether there is no text to find.
    bool empty() const { return longest_.empty(); }
    // The length of the longest text to find (0 for none).
    size_t LongestText() const { return longestText_; }

    // Calls found(end, length) for each offset end of text, in increasing
    // order, at which one or more of the texts end, with the length of the
    // longest of them: every occurrence that ends there lies inside
    // [end - length, end).
    template <class Found>
    void ForEachEnd(std::string_view text, Found&& found) const {
        if (empty()) return;
        uint32_t s = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            s = Step(s, static_cast<unsigned char>(text[i]));
            if (longest_[s] != 0) found(i + 1, static_cast<size_t>(longest_[s]));
        }
    }

    // The runs of bytes that occurrences of the texts cover, in order;
    // overlapping and adjacent occurrences make one run. keep(begin, length)
    // is asked of the longest occurrence ending at each offset and decides
    // whether it counts (the shorter ones ending there lie inside it).
    template <class Keep>
    std::vector<Run> Runs(std::string_view text, Keep&& keep) const {
        std::vector<Run> runs;
        ForEachEnd(text, [&](size_t end, size_t length) {
            size_t begin = end - length;
            if (!keep(begin, length)) return;
            while (!runs.empty() && runs.back().end >= begin) {
                begin = std::min(begin, runs.back().begin);
                runs.pop_back();
            }
            runs.push_back({begin, end});
        });
        return runs;
    }
    std::vector<Run> Runs(std::string_view text) const {
        return Runs(text, [](size_t, size_t) { return true; });
    }

  private:
    static constexpr uint32_t kNone = ~uint32_t(0);

    // The state after byte c from state s: its own edge, else that of the
    // longest suffix of its text that has one, else the root's.
    uint32_t Step(uint32_t s, unsigned char c) const {
        while (s != 0) {
            const uint32_t t = Child(s, c);
            if (t != kNone) return t;
            s = fail_[s];
        }
        return root_[c];
    }
    uint32_t Child(uint32_t s, unsigned char c) const;

    // State 0 is the root: its edges are a table of every byte (0 where none).
    std::array<uint32_t, 256> root_{};
    // The edges of state s are [first_[s], first_[s + 1]) of labels_ and
    // targets_, in increasing order of their byte.
    std::vector<uint32_t> first_;
    std::vector<unsigned char> labels_;
    std::vector<uint32_t> targets_;
    // The state of the longest proper suffix of a state's text that is a state.
    std::vector<uint32_t> fail_;
    // The length of the longest text that the state's text ends with; 0 for none.
    std::vector<uint32_t> longest_;
    size_t longestText_ = 0;
};

inline uint32_t TextSearch::Child(uint32_t s, unsigned char c) const {
    const uint32_t from = first_[s], to = first_[s + 1];
    if (to - from <= 8) {
        for (uint32_t e = from; e < to; ++e) {
            if (labels_[e] == c) return targets_[e];
        }
        return kNone;
    }
    uint32_t lo = from, hi = to;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (labels_[mid] < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < to && labels_[lo] == c ? targets_[lo] : kNone;
}

}  // namespace quillet::nvxlogger
