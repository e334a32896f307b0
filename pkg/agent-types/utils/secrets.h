// The configured secrets in texts that are logged or printed: wherever a
// text spells one, as it stands or as a reading of its escapes (up to three
// readings, one on top of another) spells it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pkg/agent-types/utils/mask_cover.h"

namespace quillet::utils {

// Every byte that spells a secret, as the text stands or in a reading of its
// escapes (nvxlogger::SpelledRuns: backslash escapes of JSON, C, Python,
// YAML, Go and the shells, XML and HTML character references and named
// references, percent escapes and "+", doubled quotes, PowerShell's
// backticks, a shell's quote in single quotes, and up to three of those read
// one on top of another), is masked, or one of the forms of SecretTextForms
// (the shell-quoted one with its quotes), or a Base64 encoding of a longer
// text that spells one of those at any of its three offsets, with the
// characters beside it that carry its bits (nvxlogger::Base64Forms); each
// run of masked bytes is written as one "<secret>". Overlapping and adjacent
// occurrences make one run, so no tail of any secret stays readable, and a
// run is widened to whole characters and escapes (no part of a UTF-8
// character, an escape or a surrogate pair of them stays or is broken).
// Empty secrets are skipped.
// Every "Password:" is then removed.
std::string ClearNixPassword(std::string_view text, const std::vector<std::string>& secrets);

// Marks in cover every byte of text that ClearNixPassword masks; given the
// JSON reading of a JSON document (json), every byte where that reading or
// a reading of its escapes (up to three deep on top of it) spells a secret
// (a captured file's own escapes inside the document's strings), and a run that reaches one of the
// document's own quotes (a doubled quote read across it) marks only the
// bytes inside its strings, so that the masked copy still parses.
void CoverSecretForms(std::string_view text, const JsonRead* json,
                      const std::vector<std::string>& secrets, MaskCover& cover);

// POSIX shell single-quoting: the text as it stands when it holds only
// letters, digits and @%+=:,./-_ ; otherwise in single quotes with each
// single quote written as '"'"'. The empty text gives ''.
std::string ShellQuote(std::string_view text);

// What the masks search for each secret: the secret, and its shell-quoted
// form (ShellQuote) where that differs, so that its quotes are masked with
// it (the reading of a shell's quotes finds the secret inside them).
// Every other form (quoted, URL-, JSON- or XML-escaped) is found by the
// readings of the text. Empty secrets give none.
std::vector<std::string> SecretTextForms(const std::vector<std::string>& secrets);

}  // namespace quillet::utils
