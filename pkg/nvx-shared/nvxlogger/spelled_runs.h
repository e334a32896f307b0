// Where a text spells one of a set of texts, as it stands or as a reading of
// its escapes spells it: how the masks of the configured secrets find a
// secret however a writer escaped it, with no list of its escaped forms.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/nvxlogger/escape_reading.h"
#include "pkg/nvx-shared/nvxlogger/text_search.h"

namespace quillet::nvxlogger {

// The runs of text (in order, apart) that the occurrences of the searched
// texts cover in any of these readings of it, each occurrence mapped back to
// the bytes that the text holds for it:
// - the text as it stands;
// - every reading of up to three of the kinds of kReadings (escape_reading.h)
//   read one on top of another, in any order and any kind again but as
//   ReadAgain says (a URL's escapes inside an XML attribute, JSON's inside a
//   URL, a JSON text's inside a JSON string); a reading that reads no escape
//   ends its chain.
// A JSON document's caller gives the document's own reading as json: the
// readings are read on top of it, and it is searched whole in place of the
// document (in a document every byte outside an escape stands in its reading
// too; the escapes are the document writer's own, and do not count among the
// three). Runs that overlap or meet are joined, and every run is widened to
// whole characters in each reading and to whole characters and escapes in
// the text and the document's reading (WholeCharacterRuns). keep(begin, size) decides whether an
// occurrence counts that the text as it stands or the document's reading holds (asked of the bytes
// of the text that it takes); one that a reading finds takes the bytes of an escape and always
// counts.
//
// The readings are read only around the text's escapes of any kind: each
// stretch of them with the bytes on either side that a reading of a reading
// and the longest searched text reach, so a text without escapes costs one
// scan for the bytes that could start them, and a text of many escapes
// costs in proportion to its length.
std::vector<TextSearch::Run> SpelledRuns(std::string_view text, const TextSearch& search,
                                         const ReadText* json = nullptr,
                                         const std::function<bool(size_t, size_t)>& keep = {});

}  // namespace quillet::nvxlogger
