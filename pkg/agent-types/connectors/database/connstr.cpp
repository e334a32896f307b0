/*
 * Reads and writes the two key=value connection-string forms. ParseSemicolonString and
 * SqlServerValue handle the SQL Server form, and ParseBlankString and PostgresValue handle the
 * PostgreSQL form. Each writer quotes a value just enough for its reader to return it unchanged.
 * Both readers lower-case keys, and a repeated key keeps its last value.
 */
#include "pkg/agent-types/connectors/database/connstr.h"

#include "pkg/agent-types/connectors/database/odbc.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::database {

namespace {

// Only these four ASCII blanks count; other white space is part of keys and values.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// Empty or all-separator input gives an empty map. An unbraced value runs to the next ";" and is
// trimmed, so "key=" gives an empty value.
result::Result<ConnParams> ParseSemicolonString(const std::string& s) {
    ConnParams out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (IsBlank(s[i]) || s[i] == ';')) ++i;
        if (i >= s.size()) break;
        size_t eq = s.find('=', i);
        if (eq == std::string::npos)
            return result::Error("missing \"=\" after \"" + s.substr(i) + "\"");
        std::string key = utils::ToLower(utils::TrimSpace(s.substr(i, eq - i)));
        i = eq + 1;
        std::string value;
        if (i < s.size() && s[i] == '{') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                // "}}" stands for one "}", and a lone "}" closes the value; for example
                // "PWD={x;}}y}" gives "x;}y".
                if (s[i] == '}') {
                    if (i + 1 < s.size() && s[i + 1] == '}') {
                        value += '}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += s[i++];
            }
            if (!closed) return result::Error("unterminated \"{\" in the value of " + key);
            while (i < s.size() && IsBlank(s[i])) ++i;
            // Only blanks may follow the closing brace before the next ";" or the end.
            if (i < s.size() && s[i] != ';') return result::Error("text after \"}\" in " + key);
        } else {
            size_t end = s.find(';', i);
            if (end == std::string::npos) end = s.size();
            value = utils::TrimSpace(s.substr(i, end - i));
            i = end;
        }
        out[key] = value;
    }
    return out;
}

// A key ends at "=" or a blank, and blanks may surround "=". An unquoted value ends at the next
// blank.
result::Result<ConnParams> ParseBlankString(const std::string& s) {
    ConnParams out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) break;
        size_t keyStart = i;
        while (i < s.size() && s[i] != '=' && !IsBlank(s[i])) ++i;
        std::string key = utils::ToLower(s.substr(keyStart, i - keyStart));
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size() || s[i] != '=') {
            return result::Error("missing \"=\" after \"" + key + "\" in connection info string");
        }
        ++i;
        while (i < s.size() && IsBlank(s[i])) ++i;
        std::string value;
        if (i < s.size() && s[i] == '\'') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                // A backslash keeps the next character whatever it is, so 'a b\'c' gives "a b'c".
                // A backslash as the last character is kept as it is.
                if (s[i] == '\\' && i + 1 < s.size()) {
                    value += s[i + 1];
                    i += 2;
                    continue;
                }
                if (s[i] == '\'') {
                    ++i;
                    closed = true;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                return result::Error("unterminated quoted string in connection info string");
        } else {
            while (i < s.size() && !IsBlank(s[i])) value += s[i++];
        }
        out[key] = value;
    }
    return out;
}

// Delegates to the ODBC quoting, so this form's values follow the driver's own brace rule.
std::string SqlServerValue(const std::string& value) {
    return OdbcValue(value);
}

std::string PostgresValue(const std::string& value) {
    // An empty value must be quoted, or the reader would take the next key as its value; it
    // becomes ''.
    bool quote = value.empty();
    for (char c : value) {
        if (IsBlank(c) || c == '\'' || c == '\\') quote = true;
    }
    if (!quote) return value;
    std::string out = "'";
    for (char c : value) {
        // Only quote and backslash are escaped, matching ParseBlankString; "a b'c" becomes 'a
        // b\'c'.
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace quillet::database
