// The bounds of a masked run, widened to whole characters: a masked copy never
// leaves part of a character or of an escape readable, and never writes a
// broken one.
#pragma once

#include <string_view>
#include <vector>

#include "pkg/nvx-shared/nvxlogger/text_search.h"

namespace quillet::nvxlogger {

// The runs of text (in order, not overlapping) widened so that none begins
// or ends inside a UTF-8 character or an escape of the readings (a backslash
// escape whose backslash is not itself escaped: \uXXXX, \n, \", \xHH,
// \UXXXXXXXX, octal, a backslash before punctuation; a character reference,
// &amp; &eacute; &#39; &#x0010FFFF;; a percent escape %XX; a backtick escape;
// a shell's '\'' or '"'"'), nor between the two escapes of a surrogate pair
// (a \uXXXX escape counts as one whatever its unit): no run leaves a
// backslash or backtick that would escape the marker or a closing quote, nor
// part of an escape. A quote doubled is no escape here. Runs that meet, or
// that the widening makes meet, are joined. A byte that no valid UTF-8
// sequence holds counts as a character of its own. With Widening::Characters
// only to whole UTF-8 characters: a reading's escapes are read already.
enum class Widening : bool { Characters, CharactersAndEscapes };
std::vector<TextSearch::Run> WholeCharacterRuns(std::string_view text,
                                                std::vector<TextSearch::Run> runs,
                                                Widening widening = Widening::CharactersAndEscapes);

}  // namespace quillet::nvxlogger
