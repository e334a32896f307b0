// Platform-independent helpers of the HTTP client.
#include <string>

#include "pkg/nvx-shared/unicode/hex_digit.h"
#include "pkg/platform/http.h"
#include "pkg/platform/query_escape.h"

namespace quillet::platform {

// Scans the URL byte by byte. Control characters, DEL and blanks are refused, and each "%" needs
// two hex digits after it. Bytes from 0x80 upward pass. The scheme check only refuses a leading
// ":".
result::Error HttpCheckUrl(const std::string& url) {
    for (size_t i = 0; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F || c == ' ') {
            return result::Error("parse \"" + url + "\": invalid character in URL");
        }
        // For "%4" at index 0 in a string of size 2, i + 2 equals the size, so the escape is
        // incomplete.
        if (c == '%' && (i + 2 >= url.size() || unicode::HexDigit(url[i + 1]) < 0 ||
                         unicode::HexDigit(url[i + 2]) < 0)) {
            return result::Error("parse \"" + url + "\": invalid URL escape");
        }
    }
    // An empty URL passes both checks.
    if (!url.empty() && url[0] == ':')
        return result::Error("parse \"" + url + "\": missing protocol scheme");
    return {};
}

std::string FormEncode(const std::string& name, const std::string& value) {
    std::string out;
    // Name and value are escaped separately, so only the "=" between them stays literal.
    AppendQueryEscaped(out, name);
    out += '=';
    AppendQueryEscaped(out, value);
    return out;
}

}  // namespace quillet::platform
