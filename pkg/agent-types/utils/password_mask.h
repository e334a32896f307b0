// The masked copies of texts that carry passwords of their own: the Exec
// debug line, the command and discovery-service logs, the delivery's
// "API Request" line and "Data:" block.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::utils {

// Whether a name stands for a password: it holds password, passwd or pwd, in
// any case (DbPassword, db_pwd, "Jet OLEDB:Database Password"). The one key
// test of every mask of password values.
bool IsPasswordName(std::string_view name);

// How a text to mask is written: as it stands, or as a JSON document whose
// strings hold the texts (quotes as \", line breaks as \n, "<" ">" "&"
// possibly as \u003c \u003e \u0026).
enum class TextForm { Plain, Json };

// ClearNixPassword, and in the same copy the passwords that the text carries
// itself. From a key named like a password (IsPasswordName, the name found
// anywhere in a line, also a word of a sentence; not the name of an end tag)
// nothing is shown to the end of its line nor on the next line, whatever
// they hold; the key and its separator (a closing quote: that of the string
// the key stands in, also of the attribute value it stands in; the "]" or
// "}" of an index before a separator; blanks, one of = : := => , >) stay. A
// line ends at LF, CR LF or a lone CR. No end inside the line is taken as the
// value's end. A quote that closes the string the key stands in opens
// nothing. Hidden whole as well:
// - the lines below the key's line that are indented deeper than it;
// - the lines that continuation marks carry on: a line that ends in "\", a
//   blank and "_", "^" or a backtick (blanks after the mark passed over),
//   but for a backtick that closes a string: one not after a blank or a
//   backslash that closes the value's backtick string or pairs with a
//   backtick of its line that opens one (at the line's start, after a blank
//   or after one of = ( , : [ {);
// - the lines of a value that opens, where the value starts, with one of the
//   openers below that its line does not close, to the line of the closer;
//   where the key's line ends at its separator (also at an end tag after the
//   key: <key>Password</key>), of a value that the next line opens with one
//   of them or with an element (<string>: to its end tag):
//   - a triple quote, a quote, after up to three of r b u f N E @ $: the
//     latest closer that a backslash, a backtick or a doubled quote as
//     escape allows, a single quote not closed by '\'' nor '"'"';
//   - @' @" ending their line (here-strings): the line that starts with '@ or
//     "@ (or the closing quote);
//   - a backtick: the later closer of its readings with and without
//     backslash escapes;
//   - r#"..."# #"..."# (up to 64 #, also br#"): a quote and as many #;
//   - $tag$ (a tag of up to 63 letters, digits and _) and $$ (dollar
//     quotes): the same tag;
//   - a bracket or brace, also $( ${ @( @{ @[: its pair, quotes passed over
//     or not;
//   - a here-document (<<TAG <<-TAG <<~TAG <<<TAG, @(TAG) @("TAG")): the
//     line holding the tag as a whole word;
//   - q qq qw % %q %Q %w %W %i %I and a delimiter: its bracket's pair
//     (nested pairs counted) or the same byte of / | ! # (a bare % takes
//     brackets only);
//   and a line "define NAME" (make): to the line of endef;
// - the key standing in a tag that its line does not close (a ">" inside a
//   quoted attribute value does not close it; a "<" with no ">" before the
//   next "<" or the end of the text opens no tag): to the line of its ">";
// - the key names an XML element (<password>, <cfg:Password>), stands in the
//   value of its name or key attribute (<add key="DbPassword" value="..."/>,
//   <Option name="Admin Password">: then every value-named attribute of the
//   tag, value, defaultValue, before the key too), or is the text of a
//   <name> element followed by a <value> one: everything to the element's
//   end tag.
// The password of a URL's credentials (scheme://user:password@host) is hidden
// to the end of its line, and the lines continuation marks carry on. In JSON
// texts (members of a captured JSON file, and with TextForm::Json the
// document's own) a member named like a password hides its value whole, and
// so does the "value" member of an object whose "name" or "key" member names
// a password, whatever the value is and whichever comes first; a value that
// is no object, list or string ends at a "," "}" "]" or line end, not at a
// blank; objects and lists nested more than 256 deep are hidden whole.
// With TextForm::Json each of the document's strings is a text of its own: a
// line ends at an escaped line break or at the end of its string, and a
// value that is not a string is written as the string "<secret>", so the
// copy still parses.
std::string MaskConfidential(std::string_view text, const std::vector<std::string>& secrets,
                             TextForm form);
// The same masked copy appended to out, for texts of megabytes that go into
// a longer text (the masked copy is not made twice).
void AppendMaskedConfidential(std::string& out, std::string_view text,
                              const std::vector<std::string>& secrets, TextForm form);

}  // namespace quillet::utils
