// The escaping of a text for a URL query or a form body
// (application/x-www-form-urlencoded), for every writer of one, and the
// other percent-escapes that URL writers use.
#pragma once

#include <string>
#include <string_view>

namespace quillet::platform {

// ASCII letters, digits and "-_.~" stay, a blank becomes "+", every other
// byte "%XX" with upper-case digits.
std::string QueryEscape(std::string_view text);
void AppendQueryEscaped(std::string& out, std::string_view text);

// A percent-escape: ASCII letters and digits and the bytes of keep stay; a
// blank is "+" or "%20"; every other byte is "%XX" with hex digits in the
// given case. The defaults are those of QueryEscape; a URL path writes a
// blank as "%20", and some writers escape every byte but letters and digits.
struct PercentEscaping {
    std::string_view keep = "-_.~";
    bool plusForBlank = true;
    bool upperHex = true;
};
std::string PercentEscape(std::string_view text, const PercentEscaping& how);
void AppendPercentEscaped(std::string& out, std::string_view text, const PercentEscaping& how);

}  // namespace quillet::platform
