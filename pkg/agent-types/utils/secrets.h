// The configured secrets in texts that are logged or printed: every form in
// which a text may carry them, found in one pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pkg/agent-types/utils/mask_cover.h"

namespace quillet::utils {

// Every byte covered by an occurrence of a secret, of its shell-quoted form or
// of its query-escaped form (hex digits in either case) or of its JSON form
// with \uXXXX for each character outside ASCII (either case) is masked, and each run of masked
// bytes is written as one "<secret>"; overlapping and adjacent occurrences make one run, so no tail
// of any secret stays readable. Empty secrets are skipped. Every "Password:" is then removed.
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

// The inside of each secret's JSON string literal, with and without the
// escapes of "<", ">" and "&", where it differs from the secret: how a secret
// with quotes, backslashes or control characters stands in a JSON text.
std::vector<std::string> JsonEscapedForms(const std::vector<std::string>& secrets);

// Every form in which a line of text may carry the secrets: those that
// ClearNixPassword masks (the secret, shell-quoted, query-escaped, with
// \uXXXX escapes) and those of JsonEscapedForms. Empty secrets give none.
std::vector<std::string> SecretTextForms(const std::vector<std::string>& secrets);

}  // namespace quillet::utils
