// What a masked copy of a text is made of: one mark per byte of the text, the
// text as read from a JSON document (its strings' escapes decoded) with the
// offsets of its bytes in the document, and the writer of the copy. The
// masks of configured secrets (secrets.*) and of password values
// (password_mask.*) mark the same bytes; the copy is written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::utils {

// How a marked byte is written: each run of bytes of one mark as one
// "<secret>", or, for a JSON value hidden whole (a number, an object), as the
// JSON string "\"<secret>\"" so that the document still parses.
enum Mark : uint8_t { kShown = 0, kMarker = 1, kQuotedMarker = 2 };

using MaskCover = std::vector<uint8_t>;

// Marks bytes [begin, end) (clipped to the cover); a quoted marker is kept
// where it stands.
void CoverRange(MaskCover& cover, size_t begin, size_t end, Mark mark = kMarker);

// The offset in a written text of each byte of the text as read from it,
// kept as the runs in which the two move in step (or stay on one escape): a
// document of megabytes has few escapes, and a table of every byte would
// cost eight times the document.
class OffsetMap {
  public:
    // Read byte `read` stands for written byte `written`; with step 0 it and
    // the bytes after it stand for the same written byte.
    void Note(size_t read, size_t written, size_t step);
    // The written offset of read byte i (the runs start at 0).
    size_t operator[](size_t i) const;
    bool empty() const { return runs_.empty(); }

  private:
    struct Run {
        size_t read;
        size_t written;
        size_t step;
    };
    std::vector<Run> runs_;
};

// A JSON document as read: every escape of its strings decoded (\uXXXX in
// full, surrogate pairs included), every other byte as it stands, with the
// offset in the document of each byte and of the end.
struct JsonRead {
    std::string text;
    OffsetMap at;
};
JsonRead ReadJson(std::string_view document);

// The masked copy appended to out: one marker per run of marked bytes, then
// every "Password:" of the appended part removed.
void AppendMaskedCopy(std::string& out, std::string_view text, const MaskCover& cover);

}  // namespace quillet::utils
