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

#include "pkg/nvx-shared/nvxlogger/escape_reading.h"

namespace quillet::utils {

// How a marked byte is written: each run of bytes of one mark as one
// "<secret>", or, for a JSON value hidden whole (a number, an object), as the
// JSON string "\"<secret>\"" so that the document still parses.
enum Mark : uint8_t { kShown = 0, kMarker = 1, kQuotedMarker = 2 };

using MaskCover = std::vector<uint8_t>;

// Marks bytes [begin, end) (clipped to the cover); a quoted marker is kept
// where it stands.
void CoverRange(MaskCover& cover, size_t begin, size_t end, Mark mark = kMarker);

// The offset in the document of each byte of its JSON reading.
using OffsetMap = nvxlogger::OffsetMap;

// A JSON document as read: every escape of its strings decoded (\uXXXX in
// full, surrogate pairs included; nvxlogger::Escapes::Json), every other byte
// as it stands, with the offset in the document of each byte and of the end.
using JsonRead = nvxlogger::ReadText;
JsonRead ReadJson(std::string_view document);

// The masked copy appended to out: one marker per run of marked bytes, then
// every "Password:" of the appended part removed.
void AppendMaskedCopy(std::string& out, std::string_view text, const MaskCover& cover);

}  // namespace quillet::utils
