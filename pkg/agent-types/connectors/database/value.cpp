/*
 * Reads and prints the values of database result rows. Each reader looks its column up with Find
 * and takes the value only when the variant holds the alternative it expects. The integer readers
 * instead copy that one column into a utils::Row through AsUtilsRow and leave the parsing to the
 * shared converters. FormatValue and FormatRows give the bracketed printed form. Guid converts to
 * and from text through the platform helpers in mixed byte order.
 */
#include "pkg/agent-types/connectors/database/value.h"

#include <algorithm>

#include "pkg/agent-types/utils/convert.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/hex_text.h"
#include "pkg/platform/guid_text.h"

namespace quillet::database {

namespace {

// The column as the shared integer readers' row value.
utils::Row AsUtilsRow(const Row& row, const std::string& column) {
    // A missing column yields an empty row, so the utils readers see no column at all. A NULL,
    // time or unique identifier still enters the column, with u left default-constructed.
    utils::Row out;
    const Value* v = Find(row, column);
    if (!v) return out;
    utils::RowValue u;
    if (auto* s = std::get_if<std::string>(v)) u = *s;
    if (auto* i = std::get_if<int64_t>(v)) u = *i;
    if (auto* d = std::get_if<double>(v)) u = *d;
    if (auto* b = std::get_if<bool>(v)) u = *b;
    if (auto* b = std::get_if<Bytes>(v)) u = *b;
    out.emplace(column, std::move(u));
    return out;
}

// Examples: Bytes{1, 2, 255} prints "[1 2 255]", a NULL prints "<nil>", and true prints "true".
// Reals go through gofmt's %v.
std::string FormatValue(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "<nil>";
    if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) return gofmt::Sprintf("%v", *d);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* b = std::get_if<Bytes>(&v)) {
        std::string out = "[";
        for (size_t i = 0; i < b->size(); ++i) {
            if (i) out += ' ';
            // uint8_t promotes to int here, so each byte prints as its number, not as a character.
            out += std::to_string((*b)[i]);
        }
        return out + "]";
    }
    if (auto* t = std::get_if<types::Time>(&v)) return t->RFC3339Nano();
    if (auto* g = std::get_if<Guid>(&v)) return g->Text();
    // Every alternative is handled above; only a variant left valueless reaches this line.
    return "";
}

}  // namespace

std::string Guid::Text() const {
    // The 16 bytes are viewed as chars without copying. Mixed is the order with the first three
    // groups little-endian.
    return platform::GuidText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        platform::GuidOrder::Mixed, unicode::HexCase::Upper);
}

std::optional<Guid> GuidFromBytes(const Bytes& b) {
    // Any other length, such as 15 or 32 bytes, gives nothing rather than a partial Guid.
    if (b.size() != 16) return std::nullopt;
    Guid g;
    std::copy(b.begin(), b.end(), g.bytes.begin());
    return g;
}

std::optional<Guid> GuidFromText(const std::string& text) {
    const std::optional<std::string> b = platform::GuidBytes(text, platform::GuidOrder::Mixed);
    if (!b) return std::nullopt;
    Guid g;
    std::copy(b->begin(), b->end(), g.bytes.begin());
    return g;
}

// Columns print in map order, which is sorted by name: a row {b:"x", a:1} prints "[map[a:1 b:x]]",
// and no rows print "[]".
std::string FormatRows(const Rows& rows) {
    std::string out = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r) out += ' ';
        out += "map[";
        bool first = true;
        for (const auto& [k, v] : rows[r]) {
            if (!first) out += ' ';
            first = false;
            out += k + ":" + FormatValue(v);
        }
        out += "]";
    }
    return out + "]";
}

// The pointer refers into row and stays valid only while row is alive and that entry is not
// erased.
const Value* Find(const Row& row, const std::string& column) {
    auto it = row.find(column);
    return it == row.end() ? nullptr : &it->second;
}

std::string ReadText(const Row& row, const std::string& column) {
    const Value* v = Find(row, column);
    if (!v) return "";
    // Only a text value counts; a missing column or any other kind gives "".
    if (auto* s = std::get_if<std::string>(v)) return *s;
    return "";
}

std::string ReadByteText(const Row& row, const std::string& column) {
    const Value* v = Find(row, column);
    if (!v) return "";
    // Bytes are copied one for one into the string, with no decoding.
    if (auto* b = std::get_if<Bytes>(v)) return std::string(b->begin(), b->end());
    if (auto* s = std::get_if<std::string>(v)) return *s;
    return "";
}

int64_t ReadInt(const Row& row, const std::string& column, int64_t def) {
    return utils::ToInt64FromInterfaceBase(AsUtilsRow(row, column), column, def).first;
}

std::optional<int64_t> ReadOptInt(const Row& row, const std::string& column) {
    return utils::ToInt64PtrFromInterface(AsUtilsRow(row, column), column, std::nullopt);
}

int64_t ReadByteInt(const Row& row, const std::string& column, int64_t def) {
    const Value* v = Find(row, column);
    // An integer is taken as it is and a text is parsed as ReadInt does. Anything else, including
    // a missing column, is left to the byte-array converter.
    if (v && std::holds_alternative<int64_t>(*v)) return std::get<int64_t>(*v);
    if (v && std::holds_alternative<std::string>(*v)) return ReadInt(row, column, def);
    return utils::ToInt64FromByteArray(AsUtilsRow(row, column), column, def);
}

std::optional<int64_t> ReadOptByteInt(const Row& row, const std::string& column) {
    const Value* v = Find(row, column);
    if (v && std::holds_alternative<int64_t>(*v)) return std::get<int64_t>(*v);
    if (v && std::holds_alternative<std::string>(*v)) return ReadOptInt(row, column);
    return utils::ToInt64PtrFromByteArray(AsUtilsRow(row, column), column, std::nullopt);
}

std::optional<int64_t> ReadWhole(const Row& row, const std::string& column) {
    const Value* v = Find(row, column);
    if (!v) return std::nullopt;
    if (auto* i = std::get_if<int64_t>(v)) return *i;
    // Unlike ReadOptInt, this does not parse text: "42" gives nothing, while 42.9 is handed to
    // ReadOptInt.
    if (std::holds_alternative<double>(*v)) return ReadOptInt(row, column);
    return std::nullopt;
}

std::optional<bool> ReadBool(const Row& row, const std::string& column) {
    const Value* v = Find(row, column);
    if (!v) return std::nullopt;
    // Only a boolean value counts; an integer 1 gives nothing.
    if (auto* b = std::get_if<bool>(v)) return *b;
    return std::nullopt;
}

std::optional<types::Time> ReadTime(const Row& row, const std::string& column) {
    const Value* v = Find(row, column);
    if (!v) return std::nullopt;
    if (auto* t = std::get_if<types::Time>(v)) return *t;
    return std::nullopt;
}

}  // namespace quillet::database
