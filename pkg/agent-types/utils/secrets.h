// The configured secrets in texts that are logged or printed: every form in
// which a text may carry them, found in one pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pkg/agent-types/utils/mask_cover.h"

namespace quillet::utils {

// Every byte covered by an occurrence of a form of a secret is masked (the
// forms of SecretTextForms), and each run of masked bytes is written as one
// "<secret>"; overlapping and adjacent occurrences make one run, so no tail
// of any secret stays readable, and a run is widened to whole characters (no
// part of a UTF-8 character, a \uXXXX escape or a surrogate pair of them stays
// or is broken). Empty secrets are skipped. Every "Password:" is then removed.
std::string ClearNixPassword(std::string_view text, const std::vector<std::string>& secrets);

// Marks in cover every byte of text that ClearNixPassword masks; with a JSON
// reading of the text (json), also the bytes written for a secret that the
// reading shows (a secret that the text holds escaped, \u00fc for ü).
void CoverSecretForms(std::string_view text, const JsonRead* json,
                      const std::vector<std::string>& secrets, MaskCover& cover);

// POSIX shell single-quoting: the text as it stands when it holds only
// letters, digits and @%+=:,./-_ ; otherwise in single quotes with each
// single quote written as '"'"'. The empty text gives ''.
std::string ShellQuote(std::string_view text);

// The inside of each secret's JSON string literal as JSON writers write it,
// where it differs from the secret: with and without the escapes of "<", ">"
// and "&", "/" as it stands or as "\/", characters outside ASCII as they
// stand or as \uXXXX (surrogate pairs above U+FFFF) in either case of hex
// digits. How a secret with quotes, backslashes, slashes, control characters
// or letters outside ASCII stands in a JSON text.
std::vector<std::string> JsonEscapedForms(const std::vector<std::string>& secrets);

// Every form in which a line of text may carry the secrets, a fixed few for
// each (never one per combination of its characters): the secret as it
// stands; shell-quoted (ShellQuote); percent-escaped as a URL query (a blank
// as "+"), as a URL path (a blank as "%20") and with every byte but letters
// and digits escaped, each with upper- and lower-case hex digits; with
// \uXXXX for each character outside ASCII (either case); and the forms of
// JsonEscapedForms of the secret as it stands, with each single quote
// doubled and with each double quote doubled (how SQL, VBScript, cmd,
// PowerShell and CSV write a quote inside a string quoted with it). Empty
// secrets give none.
std::vector<std::string> SecretTextForms(const std::vector<std::string>& secrets);

}  // namespace quillet::utils
