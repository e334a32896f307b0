// Platform-independent helpers of the HTTP client.
#include <cctype>
#include <string>

#include "pkg/platform/http.h"

namespace quillet::platform {

namespace {

bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

void AppendQueryEscaped(std::string& out, const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

}  // namespace

result::Error HttpCheckUrl(const std::string& url) {
    for (size_t i = 0; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F || c == ' ') {
            return result::Error("parse \"" + url + "\": invalid character in URL");
        }
        if (c == '%' && (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2]))) {
            return result::Error("parse \"" + url + "\": invalid URL escape");
        }
    }
    if (!url.empty() && url[0] == ':')
        return result::Error("parse \"" + url + "\": missing protocol scheme");
    return {};
}

std::string FormEncode(const std::string& name, const std::string& value) {
    std::string out;
    AppendQueryEscaped(out, name);
    out += '=';
    AppendQueryEscaped(out, value);
    return out;
}

}  // namespace quillet::platform
