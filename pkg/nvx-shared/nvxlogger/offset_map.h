// Where each byte of a text as read (its escapes decoded) was written: the
// map back from a reading of a text to the text's own bytes, so that what a
// reading finds is masked where the text holds it.
#pragma once

#include <cstddef>
#include <vector>

namespace quillet::nvxlogger {

// The offset in a written text of each byte of the text as read from it,
// kept as the runs in which the two move in step (or stay on one escape): a
// document of megabytes has few escapes, and a table of every byte would
// cost eight times the document.
class OffsetMap {
  public:
    // Read byte `read` stands for written byte `written`; the bytes after it,
    // up to the next note, for the bytes `step` apart from there (with step 0
    // all of them for the same written byte, as the bytes of one character
    // that one escape writes). Notes come in increasing order of read.
    void Note(size_t read, size_t written, size_t step);
    // The written offset of read byte i (the runs start at 0).
    size_t operator[](size_t i) const;
    bool empty() const { return runs_.empty(); }
    void clear() { runs_.clear(); }

  private:
    struct Run {
        size_t read;
        size_t written;
        size_t step;
    };
    std::vector<Run> runs_;
};

}  // namespace quillet::nvxlogger
