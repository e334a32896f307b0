// The entries of an Oracle tnsnames file, read the way the Oracle client
// reads them: an alias list before "=", then one value in balanced
// parentheses; "#" starts a comment that runs to the end of the line, except
// inside a word in double or single quotes; blanks and line breaks may fall
// anywhere between the parts; keywords are read in any case. A word in the
// first column of a line always begins a new entry, so an entry whose
// parentheses never close ends there and the entries after it are still
// read. IFILE lines name other files, which are not followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::common {

struct TnsEntry {
    // The alias list as written, blanks and line breaks between its words
    // shown as one blank ("SALES, SALES.world").
    std::string alias;
    // The keyword of the value's outer parenthesis in upper case
    // ("DESCRIPTION", "DESCRIPTION_LIST", "ADDRESS"); empty when the value is
    // no parenthesis (IFILE = path) or is missing.
    std::string keyword;
    // Whether the value's parentheses closed.
    bool complete = false;
    // The first non-empty value of each keyword anywhere in the value, in
    // the order of the text; the port only from a PORT of decimal digits.
    std::string instanceName;
    std::string serviceName;
    std::string sid;
    std::string host;
    std::string port;
};

// Every entry in the order of the text, also those that cannot be used
// (no "=", no value, parentheses that do not close).
std::vector<TnsEntry> ReadTnsNames(std::string_view text);

}  // namespace quillet::common
