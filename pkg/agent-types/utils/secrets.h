// Masking of secrets in texts that are logged or printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::utils {

// Every occurrence of each secret, of its shell-quoted form and of its
// query-escaped form replaced by "<secret>", longer texts first so that no
// tail of a longer secret stays readable; empty secrets are skipped and the
// inserted markers are not searched again. Every "Password:" is then removed.
std::string ClearNixPassword(std::string_view text, const std::vector<std::string>& secrets);

// POSIX shell single-quoting: the text as it stands when it holds only
// letters, digits and @%+=:,./-_ ; otherwise in single quotes with each
// single quote written as '"'"'. The empty text gives ''.
std::string ShellQuote(std::string_view text);
// URL query-component escaping: blank as "+", every byte other than letters,
// digits and -_.~ as %XX.
std::string QueryEscape(std::string_view text);

}  // namespace quillet::utils
