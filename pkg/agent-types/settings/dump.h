// The masked JSON dump of the settings that PrintToLog writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::settings {

struct Settings;

// The configured secrets of the record as they stand, empty ones left out.
std::vector<std::string> ConfiguredSecrets(const Settings& s);

// The configured secrets of the record, each as its JSON string literal
// (quotes included; bytes as quoted Base64), empty ones left out.
std::vector<std::string> QuotedSecrets(const Settings& s);

// Replaces every JSON string token of `json` (key or value) that equals one of
// the quoted secrets by "\"<secret>\"". Only whole tokens are compared, so a
// secret can never match across the boundary of two tokens.
std::string MaskSecrets(std::string_view json, const std::vector<std::string>& quotedSecrets);

// The compact JSON of the whole record with every configured secret masked.
std::string MaskedDump(const Settings& s);

}  // namespace quillet::settings
