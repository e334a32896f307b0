// The bounds of a masked run, widened to whole characters: a masked copy never
// leaves part of a character or of an escape readable, and never writes a
// broken one.
#pragma once

#include <string_view>
#include <vector>

#include "pkg/nvx-shared/nvxlogger/text_search.h"

namespace quillet::nvxlogger {

// The runs of text (in order, not overlapping) widened so that none begins
// or ends inside a UTF-8 character, a backslash escape (\uXXXX, \n, \", \/,
// \' and the others, one whose backslash is not itself escaped), a percent
// escape (%XX) or a character reference (&amp;, &#39;), nor between the two
// escapes of a surrogate pair: no run leaves a backslash that would escape
// the marker or a closing quote, nor part of an escape. Runs that meet, or
// that the widening makes meet, are joined. A byte that no valid UTF-8
// sequence holds counts as a character of its own.
std::vector<TextSearch::Run> WholeCharacterRuns(std::string_view text,
                                                std::vector<TextSearch::Run> runs);

}  // namespace quillet::nvxlogger
