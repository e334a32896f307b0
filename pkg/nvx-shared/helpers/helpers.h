// Hiding a command or query text in a debug line.
#pragma once

#include <string>
#include <string_view>

namespace quillet::helpers {

// Base64 of a fresh 16-byte IV followed by the AES-256-CFB encryption of text
// under the log-text key; the text itself when NVX_TEST holds the access
// value; the empty text when the encryption cannot be set up.
std::string GetAESData(std::string_view text);

}  // namespace quillet::helpers
