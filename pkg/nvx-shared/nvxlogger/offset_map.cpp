/*
 * Keeps the read-to-written mapping as a sorted list of runs, appending one only where the last
 * run's step no longer predicts the note, and answers a lookup from the last run starting at or
 * before the read offset.
 */
#include "pkg/nvx-shared/nvxlogger/offset_map.h"

#include <algorithm>
#include <iterator>

namespace quillet::nvxlogger {

void OffsetMap::Note(size_t read, size_t written, size_t step) {
    if (!runs_.empty()) {
        Run& last = runs_.back();
        // A note the last run already predicts adds nothing: after run {0,0,1}, Note(5,5,1)
        // returns here, while Note(5,7,1) starts a new run.
        if (last.step == step && last.written + step * (read - last.read) == written) return;
        // A later note for the same read byte replaces the earlier one.
        if (last.read == read) {
            last = {read, written, step};
            return;
        }
    }
    runs_.push_back({read, written, step});
}

size_t OffsetMap::operator[](size_t i) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), i,
                               [](size_t v, const Run& r) { return v < r.read; });
    const Run& r = *std::prev(it);
    // With runs {0,0,1} and {5,7,1}, read byte 6 maps to 7 + 1 × 1 = 8.
    return r.written + r.step * (i - r.read);
}

}  // namespace quillet::nvxlogger
