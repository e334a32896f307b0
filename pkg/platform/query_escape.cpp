#include "pkg/platform/query_escape.h"

#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::platform {

namespace {

bool Unreserved(char c) {
    return unicode::AsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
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
