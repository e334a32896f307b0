// Masking of secrets in texts that are logged or printed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::utils {

// Every byte covered by an occurrence of a secret, of its shell-quoted form or
// of its query-escaped form (hex digits in either case) or of its JSON form
// with \uXXXX for each character outside ASCII (either case) is masked, and each run of masked
// bytes is written as one "<secret>"; overlapping and adjacent occurrences make one run, so no tail
// of any secret stays readable. Empty secrets are skipped. Every "Password:" is then removed.
std::string ClearNixPassword(std::string_view text, const std::vector<std::string>& secrets);

// How a text to mask is written: as it stands, or as the inside of JSON
// strings (quotes as \", "<" ">" "&" possibly as \u003c \u003e \u0026).
enum class TextForm { Plain, Json };

// ClearNixPassword, and in the same pass the passwords that the text carries
// itself: the values of keys whose name holds password, passwd or pwd (in any
// case; "key=value", "key: value", JSON members, and command-line options
// "-key value", "--key value", "/key value"), each to the end its own syntax
// gives it: a quoted value to its closing quote (outside XML attributes a
// backslash escapes the byte after it and a doubled quote stands for one),
// an ODBC braced value past its closing brace ("}}" for a brace), a value
// after a braced prefix ({cipher}, {noop}) with the prefix, an unquoted value
// to ";", the end of the line or one of <>"' and over blanks and commas
// until a next key ("name=", "name: ") follows them, an option's value to
// the next blank; an unquoted value inside an XML attribute runs to ";" or
// the attribute's end, XML escapes included, so a connection string nested in
// another is covered too. Also the content of such XML elements (with or
// without attributes; a CDATA section's inside), of the value attribute of a
// tag whose name or key attribute is such a name (before or after it, on any
// line), of a <value> element after such a <name> element, the value member
// of a JSON object whose name or key member is such a name (before or after
// it), and the password of credentials in URLs (scheme://user:password@host).
// A value whose end never comes runs to the end of the line (an element's
// text or a CDATA section to the end of the text). In the JSON form secrets
// are also found in their \u escapes, and a value inside one of the
// document's strings ends no later than that string; the document's own
// password members are masked whole.
std::string MaskConfidential(std::string_view text, const std::vector<std::string>& secrets,
                             TextForm form);
// The same masked copy appended to out, for texts of megabytes that go into
// a longer text (the masked copy is not made twice).
void AppendMaskedConfidential(std::string& out, std::string_view text,
                              const std::vector<std::string>& secrets, TextForm form);

// Where a connection-string value that starts at `at` ends, by the rules the
// masked copies above end such values by: past the closing quote of a quoted
// value (a doubled quote stands for one, a backslash escapes the byte after
// it), past the closing brace of an ODBC braced one ("}}" stands for a
// brace), at ";" or the end of the line for a bare one (an XML reference
// such as "&#xE9;" is part of it). A quote or brace never closed runs to the
// end of the line.
size_t ConnectionValueEnd(std::string_view text, size_t at);

// POSIX shell single-quoting: the text as it stands when it holds only
// letters, digits and @%+=:,./-_ ; otherwise in single quotes with each
// single quote written as '"'"'. The empty text gives ''.
std::string ShellQuote(std::string_view text);
// URL query-component escaping: blank as "+", every byte other than letters,
// digits and -_.~ as %XX.
std::string QueryEscape(std::string_view text);

// The inside of each secret's JSON string literal, with and without the
// escapes of "<", ">" and "&", where it differs from the secret: how a secret
// with quotes, backslashes or control characters stands in a JSON text.
std::vector<std::string> JsonEscapedForms(const std::vector<std::string>& secrets);

// Every form in which a line of text may carry the secrets: those that
// ClearNixPassword masks (the secret, shell-quoted, query-escaped, with
// \uXXXX escapes) and those of JsonEscapedForms. Empty secrets give none.
std::vector<std::string> SecretTextForms(const std::vector<std::string>& secrets);

}  // namespace quillet::utils
