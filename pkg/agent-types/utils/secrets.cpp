#include "pkg/agent-types/utils/secrets.h"

#include <algorithm>

#include "pkg/agent-types/utils/strings.h"

namespace quillet::utils {

namespace {

bool AlnumAscii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string ShellQuote(std::string_view text) {
    if (text.empty()) return "''";
    bool safe = true;
    for (char c : text) {
        if (!AlnumAscii(c) && std::string_view("_@%+=:,./-").find(c) == std::string_view::npos) {
            safe = false;
            break;
        }
    }
    if (safe) return std::string(text);
    return "'" + ReplaceAll(text, "'", "'\"'\"'") + "'";
}

std::string QueryEscape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (AlnumAscii(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            unsigned char b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string ClearNixPassword(std::string_view text, const std::vector<std::string>& secrets) {
    std::vector<std::string> forms;
    for (const auto& s : secrets) {
        if (!s.empty()) forms.push_back(s);
    }
    for (const auto& s : secrets) {
        if (s.empty()) continue;
        forms.push_back(ShellQuote(s));
        forms.push_back(QueryEscape(s));
    }
    std::stable_sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    // One pass over the text: at each position the longest form that starts
    // there is masked, so neither the tail of a longer secret nor the marker
    // itself is ever matched again.
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool masked = false;
        for (const auto& f : forms) {
            if (text.compare(i, f.size(), f) == 0) {
                out += "<secret>";
                i += f.size();
                masked = true;
                break;
            }
        }
        if (!masked) out += text[i++];
    }
    return ReplaceAll(out, "Password:", "");
}

}  // namespace quillet::utils
