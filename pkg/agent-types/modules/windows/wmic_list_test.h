// Rows of a recorded "wmic ... get /format:list" dump (UTF-16LE): one row per
// instance, arrays in the list form that the connector writes.
#pragma once

#include <string>

#include "pkg/agent-types/types/windata/wmi_query.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/utf8.h"
#include "test/support/testsupport.h"

namespace quillet::windows::testing {

// Decodes little-endian UTF-16 bytes into UTF-8 and skips a leading FF FE byte-order mark. An odd
// trailing byte is dropped because each loop step needs two bytes.
inline std::string Utf16ToUtf8(const std::string& bytes) {
    std::string out;
    size_t i = bytes.size() >= 2 && bytes[0] == '\xff' && bytes[1] == '\xfe' ? 2 : 0;
    auto unit = [&](size_t at) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) |
                                     (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t u = unit(i);
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // 0x10000 + (0x3D<<10) + 0x200 = 0x1F600. An unpaired surrogate is passed to AppendRune
        // unchanged.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        unicode::AppendRune(out, u);
    }
    return out;
}

// {"a","b"} as the connector's ["a","b"].
inline std::string ListForm(const std::string& value) {
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
        return "[" + value.substr(1, value.size() - 2) + "]";
    return value;
}

// Each name=value line sets one column of the current row. A blank line with no '=' closes the
// row, so consecutive blank lines produce no empty rows, and other lines without '=' are ignored.
inline windata::WMIRows WmicRows(const std::string& fixture) {
    std::string text = Utf16ToUtf8(testsupport::ReadFile(testsupport::FixturePath(fixture)));
    windata::WMIRows rows;
    windata::WMIRow row;
    for (std::string line : utils::Split(text, "\n")) {
        // The text is split on LF only, so the CR of a CRLF ending is stripped here before the key
        // and value are cut.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            // The row is cleared after the move because a moved-from map is left valid but in an
            // unspecified state.
            if (utils::IsBlank(line) && !row.empty()) rows.push_back(std::move(row)), row.clear();
            continue;
        }
        // Only the first '=' splits the line, so a value containing '=' is kept whole. A key
        // repeated within one instance overwrites the earlier value.
        row[line.substr(0, eq)] = ListForm(line.substr(eq + 1));
    }
    // The final instance may not be followed by a blank line, so it is flushed here.
    if (!row.empty()) rows.push_back(std::move(row));
    return rows;
}

}  // namespace quillet::windows::testing
