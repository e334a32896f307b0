// Integer conversions of database row values and of numeric texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pkg/nvx-shared/result/result.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::utils {

// One value of a database result row, as the drivers hand it over.
using RowValue = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                              std::vector<uint8_t>>;
// A row: column name to value.
using Row = std::map<std::string, RowValue>;

// The column as an integer: a text parsed as base-10, a 32- or 64-bit integer
// taken, a floating-point value truncated toward zero. Anything else, a
// missing column or a failed parse gives def with the flag set.
std::pair<int64_t, bool> ToInt64FromInterfaceBase(const Row& row, std::string_view column,
                                                  int64_t def);
// The converted value on success, else def (which may be absent).
std::optional<int64_t> ToInt64PtrFromInterface(const Row& row, std::string_view column,
                                               std::optional<int64_t> def);
// A byte-list value read as text and parsed as base-10; else def.
int64_t ToInt64FromByteArray(const Row& row, std::string_view column, int64_t def);
std::optional<int64_t> ToInt64PtrFromByteArray(const Row& row, std::string_view column,
                                               std::optional<int64_t> def);

// "1.073741824E9" and "1e9" (digits, optional fraction, optional exponent)
// read as a real number truncated toward zero (a value beyond the 64-bit
// range fails); plain digits and other texts as a signed decimal integer, so
// that large integers keep every digit. A failure gives 0 and the error
// "invalid scientific notation string provided. <text>".
result::Result<int64_t> ScientificatNotationToInteger(std::string_view text);

// A signed base-10 64-bit integer filling the whole text ("+" or "-"
// allowed): the shared number reader's common form.
using unicode::ParseInt64;

}  // namespace quillet::utils
