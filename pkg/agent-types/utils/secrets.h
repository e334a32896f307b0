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
// strings (quotes as \", "<" ">" "&" possibly as \u003c \u003e \u0026), or
// as an XML document that is kept masked (a stored configuration file): read
// as Plain, with each marker outside a CDATA section written as character
// data ("&lt;secret&gt;"), so that the masked document stays well-formed.
enum class TextForm { Plain, Json, Xml };

// ClearNixPassword, and in the same pass the passwords that the text carries
// itself. A key whose name holds password, passwd or pwd (in any case) decides
// that a value follows; where the key stands (the ordered rules of
// secrets.cpp) decides which: "key=value", "key: value", "key := value",
// "'key' => value", JSON members, define('KEY', value), command-line options
// ("-key value", "--key value", "/key value", "-Key (expression)"), a value
// set off by blanks when the key is first on its line or on a .netrc line,
// the content or value attribute of an XML element that has such a name or
// a name or key attribute holding one (the value of a <value> element or
// child there), the value member of a JSON object named so, and the password
// of credentials in URLs (scheme://user:password@host). The syntax decides
// only where the value ends, and only where that is certain: a quoted value
// at its closing quote (outside an attribute's own quotes a backslash escapes
// the byte after it and a doubled quote stands for one; &quot; quotes too),
// an ODBC braced value past its closing brace ("}}" for a brace, a braced
// prefix such as {cipher} taken with what follows), an element's text at
// the next tag or the CDATA section's "]]>", an unquoted value at ";", at
// the end of what encloses it (an attribute, an element's text, a CDATA
// section, a JSON string) or, in a URL query, at "&". Otherwise it runs to
// the end of the line (over blanks while no next key follows, over a
// backslash-continued line end); where the key's line holds no value (or a
// YAML block indicator), the deeper lines that follow are the value. What
// closes a value is never masked, so the text keeps its structure. In the
// JSON form secrets are also found in their \u escapes, and a value inside
// one of the document's strings ends no later than that string; the
// document's own password members are masked whole.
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
