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
// - each reading of its escapes (Backslash, Markup, Percent, DoubledQuotes
//   and BackslashDoubledQuotes of escape_reading.h);
// - each of those readings of its backslash reading, for a JSON text whose
//   strings hold text that another writer escaped.
// The backslash reading holds every byte that the text holds outside its
// escapes, and is searched whole in place of the reading's windows. A JSON
// document's caller gives the document's own reading as json: it stands for
// the backslash reading, and the document itself is not searched (in a
// document every byte outside an escape stands in its reading too; the
// escapes are the document writer's own). Runs that overlap or meet are
// joined, and every run is widened to whole characters and escapes
// (WholeCharacterRuns). keep(begin, size) decides whether an occurrence
// counts that the text as it stands or its backslash reading holds (asked
// of the bytes of the text that it takes); one that another reading finds
// takes the bytes of an escape and always counts.
//
// Every other reading is searched only around its escapes (as far on either
// side as the longest searched text reaches), so a reading whose escapes the
// text does not hold costs one scan for the bytes that could start them.
std::vector<TextSearch::Run> SpelledRuns(std::string_view text, const TextSearch& search,
                                         const ReadText* json = nullptr,
                                         const std::function<bool(size_t, size_t)>& keep = {});

}  // namespace quillet::nvxlogger
