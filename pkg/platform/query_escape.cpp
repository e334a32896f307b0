#include "pkg/platform/query_escape.h"

namespace quillet::platform {

namespace {

bool Unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

}  // namespace

void AppendQueryEscaped(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    out.reserve(out.size() + text.size());
    for (char c : text) {
        if (Unreserved(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            const unsigned char b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
}

std::string QueryEscape(std::string_view text) {
    std::string out;
    AppendQueryEscaped(out, text);
    return out;
}

}  // namespace quillet::platform
