/*
 * Turns database row values and numeric texts into 64-bit integers, with failure shown as an empty
 * optional or a set flag rather than an exception. Convert handles the cell variants and
 * ConvertBytes byte-list cells; the public helpers add the column lookup and the caller's default.
 */
#include "pkg/agent-types/utils/convert.h"

#include <cmath>

namespace quillet::utils {

namespace {

// A real number truncated toward zero, when it fits a 64-bit integer.
std::optional<int64_t> Truncate(double d) {
    // The limits are ±2^63: the upper one is excluded because 2^63 exceeds the int64 maximum and
    // the cast would be undefined, while -2^63 exactly fits.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(d);
}

// bool, an empty cell and a byte list give none, so callers fall back to their default.
std::optional<int64_t> Convert(const RowValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return ParseInt64(*s);
    if (auto* i = std::get_if<int32_t>(&v)) return *i;
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    if (auto* f = std::get_if<float>(&v)) return Truncate(*f);
    if (auto* f = std::get_if<double>(&v)) return Truncate(*f);
    return std::nullopt;
}

std::optional<int64_t> ConvertBytes(const Row& row, std::string_view column) {
    auto it = row.find(std::string(column));
    if (it == row.end()) return std::nullopt;
    auto* b = std::get_if<std::vector<uint8_t>>(&it->second);
    if (!b) return std::nullopt;
    return ParseInt64(std::string(b->begin(), b->end()));
}

// Unsigned digits, then an optional dot with at least one digit, then an optional e or E with
// optional sign and digits: 1.5e3 and 1e9 pass, while 1., .5 and -1e3 fail.
bool IsScientific(std::string_view s) {
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        i = unicode::DigitsEnd(s, i);
        return i > start;
    };
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

}  // namespace

std::pair<int64_t, bool> ToInt64FromInterfaceBase(const Row& row, std::string_view column,
                                                  int64_t def) {
    auto it = row.find(std::string(column));
    if (it == row.end()) return {def, true};
    auto v = Convert(it->second);
    if (!v) return {def, true};
    return {*v, false};
}

std::optional<int64_t> ToInt64PtrFromInterface(const Row& row, std::string_view column,
                                               std::optional<int64_t> def) {
    // The 0 is never returned: the flag decides that the caller's def, possibly absent, stands
    // instead.
    auto [v, usedDefault] = ToInt64FromInterfaceBase(row, column, 0);
    if (usedDefault) return def;
    return v;
}

int64_t ToInt64FromByteArray(const Row& row, std::string_view column, int64_t def) {
    return ConvertBytes(row, column).value_or(def);
}

std::optional<int64_t> ToInt64PtrFromByteArray(const Row& row, std::string_view column,
                                               std::optional<int64_t> def) {
    auto v = ConvertBytes(row, column);
    return v ? v : def;
}

result::Result<int64_t> ScientificatNotationToInteger(std::string_view text) {
    std::optional<int64_t> v;
    const bool plainInteger = unicode::IsDigits(text);
    // Plain digits skip the double, which holds integers exactly only up to 2^53. 1.073741824E9
    // gives 1073741824; -1e3 is not scientific, so it fails ParseInt64 and gives the error.
    if (IsScientific(text) && !plainInteger) {
        // A value too near zero for a double has zero as its integer part.
        if (auto d = unicode::ParseReal(text, unicode::OutOfRange::Rounded)) v = Truncate(*d);
    } else {
        v = ParseInt64(text);
    }
    if (!v) {
        return result::Result<int64_t>(
            0, result::Error("invalid scientific notation string provided. " + std::string(text)));
    }
    return *v;
}

}  // namespace quillet::utils
