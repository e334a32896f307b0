#include "pkg/platform/query_escape.h"

#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::platform {

void AppendPercentEscaped(std::string& out, std::string_view text, const PercentEscaping& how) {
    const char* hex = how.upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
    out.reserve(out.size() + text.size());
    for (char c : text) {
        if (unicode::AsciiAlnum(c) || how.keep.find(c) != std::string_view::npos) {
            out += c;
        } else if (c == ' ' && how.plusForBlank) {
            out += '+';
        } else {
            const unsigned char b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
}

std::string PercentEscape(std::string_view text, const PercentEscaping& how) {
    std::string out;
    AppendPercentEscaped(out, text, how);
    return out;
}

void AppendQueryEscaped(std::string& out, std::string_view text) {
    AppendPercentEscaped(out, text, PercentEscaping{});
}

std::string QueryEscape(std::string_view text) {
    return PercentEscape(text, PercentEscaping{});
}

}  // namespace quillet::platform
