/*
 * Percent-escapes bytes for URLs. AppendPercentEscaped does the work by appending to the caller's
 * string. PercentEscape, AppendQueryEscaped and QueryEscape wrap it, and the last two use the
 * default PercentEscaping.
 */
#include "pkg/platform/query_escape.h"

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/hex_text.h"

namespace quillet::platform {

void AppendPercentEscaped(std::string& out, std::string_view text, const PercentEscaping& how) {
    const unicode::HexCase letters =
        how.upperHex ? unicode::HexCase::Upper : unicode::HexCase::Lower;
    // Reserves one output byte per input byte, which is the final size when nothing is escaped;
    // each escaped byte takes three, so the string can still grow.
    out.reserve(out.size() + text.size());
    for (char c : text) {
        if (unicode::AsciiAlnum(c) || how.keep.find(c) != std::string_view::npos) {
            out += c;
        } else if (c == ' ' && how.plusForBlank) {
            out += '+';
        } else {
            out += '%';
            // The byte goes in as a one-byte view, so each escape has exactly two hex digits. A
            // UTF-8 letter such as "\xc3\xa9" gives "%C3%A9": one escape per byte, not per
            // character.
            unicode::AppendHex(out, std::string_view(&c, 1), letters);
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
