// Reading the texts of WMI rows: columns, numbers, booleans, and the list and
// object texts that the connector writes for arrays and embedded objects.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/agent-types/types/windata/registry_values.h"
#include "pkg/agent-types/types/windata/wmi_query.h"

namespace quillet::windows {

// The column's text; empty when the row lacks it.
const std::string& Col(const windata::WMIRow& row, const std::string& name);
bool Has(const windata::WMIRow& row, const std::string& name);
// The text of a registry value; empty when the key lacks it.
const std::string& Col(const windata::RegistryValues& values, std::string_view name);
bool Has(const windata::RegistryValues& values, std::string_view name);

// A decimal 64-bit integer filling the whole text; none when out of range.
std::optional<int64_t> WmiInt(std::string_view text);
// The integer when it is greater than 0, else 0.
int64_t PositiveInt(std::string_view text);
// "1", "t", "T", "TRUE", "true", "True" and their false forms; none otherwise.
std::optional<bool> WmiBool(std::string_view text);

// A JSON list of texts, as ["a","b"]; none when the text is not one.
std::optional<std::vector<std::string>> ParseTextList(std::string_view text);
// A JSON object of text values, as {"k":"v"}; none when the text is not one.
std::optional<std::map<std::string, std::string>> ParseTextObject(std::string_view text);

// The text cut to at most limit bytes without splitting a UTF-8 character.
std::string CutText(std::string_view text, size_t limit);

}  // namespace quillet::windows
