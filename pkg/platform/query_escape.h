// The escaping of a text for a URL query or a form body
// (application/x-www-form-urlencoded), for every writer of one.
#pragma once

#include <string>
#include <string_view>

namespace quillet::platform {

// ASCII letters, digits and "-_.~" stay, a blank becomes "+", every other
// byte "%XX" with upper-case digits.
std::string QueryEscape(std::string_view text);
void AppendQueryEscaped(std::string& out, std::string_view text);

}  // namespace quillet::platform
