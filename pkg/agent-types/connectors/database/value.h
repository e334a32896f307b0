// The values of a database result row as the client layer hands them over,
// and the typed readers that the inventories use on them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pkg/agent-types/types/time.h"

namespace quillet::database {

using Bytes = std::vector<uint8_t>;

// A SQL Server unique identifier in the server's byte order (the first three
// groups little-endian).
struct Guid {
    std::array<uint8_t, 16> bytes{};
    // Upper-case hexadecimal digits in five groups, as SQL Server shows it.
    std::string Text() const;
    bool operator==(const Guid&) const = default;
};
// 16 raw bytes in the server's byte order, or the 36-character text form.
std::optional<Guid> GuidFromBytes(const Bytes& b);
std::optional<Guid> GuidFromText(const std::string& text);

// Nothing (NULL), a boolean, an integer, a real, a text, raw bytes, a time
// (with the offset the server gave, UTC otherwise) or a unique identifier.
using Value =
    std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, types::Time, Guid>;
using Row = std::map<std::string, Value>;
using Rows = std::vector<Row>;

// The printed form of rows: "[map[col:value ...] ...]".
std::string FormatRows(const Rows& rows);

// Readers by column name. Text: a text value (a byte value too when
// bytesToo). Bytes text: a byte value as text (a text value too, since some
// clients hand catalog names over as text). Integer: a text parsed base-10,
// an integer taken, a real truncated; else def. Whole: an integer taken, a
// real truncated; else nothing.
std::string ReadText(const Row& row, const std::string& column);
std::string ReadByteText(const Row& row, const std::string& column);
int64_t ReadInt(const Row& row, const std::string& column, int64_t def);
std::optional<int64_t> ReadOptInt(const Row& row, const std::string& column);
int64_t ReadByteInt(const Row& row, const std::string& column, int64_t def);
std::optional<int64_t> ReadOptByteInt(const Row& row, const std::string& column);
std::optional<int64_t> ReadWhole(const Row& row, const std::string& column);
std::optional<bool> ReadBool(const Row& row, const std::string& column);
// A time value, else nothing.
std::optional<types::Time> ReadTime(const Row& row, const std::string& column);
const Value* Find(const Row& row, const std::string& column);

}  // namespace quillet::database
