// The texts that no line of the process may carry. Once a run knows its
// configured secrets it hands them here (with the few forms of them that no
// reading of escapes gives); from then on the message of every line the
// logger writes, and everything written to standard error through
// WriteStderr (output.h), has them masked as its last step, whatever code
// wrote it and however it escaped them. Until texts are set, nothing is
// masked and nothing is copied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::nvxlogger {

// Replaces the texts to mask; an empty list masks nothing. Empty texts are
// left out (they would stand everywhere). Safe to call while other threads
// write lines: a line is masked with the texts set before it or with those set
// after, never with a mix.
void SetSecretTexts(std::vector<std::string> texts);

// Masks text into out: every byte that spells a secret text, as the text
// stands or as a reading of its escapes spells it (SpelledRuns,
// spelled_runs.h: backslash, XML and percent escapes, doubled quotes, and
// those inside a JSON text's strings), or as a Base64 encoding of a longer
// text spells it at any of its three offsets (Base64Forms, base64_forms.h:
// with the characters beside it that carry its bits), is masked, and each
// run of masked bytes (overlapping and adjacent occurrences make one),
// widened to whole characters and escapes (WholeCharacterRuns,
// whole_characters.h), is written as one "<secret>". An occurrence that lies
// inside a "<secret>" the text already holds is not one: a short secret does
// not mask the marker again.
// Returns false, leaving out as it was, when nothing is masked.
bool MaskSecretTexts(std::string_view text, std::string& out);

// The text with the secret texts masked (the text itself when none occurs).
std::string MaskedSecretTexts(std::string_view text);

}  // namespace quillet::nvxlogger
