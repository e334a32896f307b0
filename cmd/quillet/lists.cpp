/*
 * Turns option text into values: port lists into ports that each appear once, comma lists into
 * trimmed items, and durations with a single unit into nanoseconds. ParseDuration and LeadingValue
 * read digits with one unsigned form, and WmiTimeoutFromOption runs a general duration check
 * before ParseDuration, giving zero if either fails.
 */
#include "cmd/quillet/lists.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/helpers/helpers.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::cmd {

namespace {

// A decimal integer with an optional "+" that is a valid port number (the
// caller reads every "-" as that of a range).
bool ParsePort(const std::string& text, int& out) {
    // Parsing straight into uint16_t is what bounds a port to 0-65535: "65536" gives no value, so
    // out keeps what it held and the caller skips the item.
    std::optional<uint16_t> v = unicode::ParseInteger<uint16_t>(text);
    if (v) out = *v;
    return v.has_value();
}

// The text is always cut to a run of digits before this form is used, so no sign is ever accepted.
constexpr unicode::IntegerForm kDigits{.sign = unicode::Sign::None};

// The value of the longest leading run of the digits that fits in a signed
// 64-bit integer, and its length. The value grows with each digit, and
// eighteen digits past the leading zeros always fit.
std::pair<uint64_t, size_t> LeadingValue(std::string_view digits) {
    if (digits.empty()) return {0, 0};
    // When every digit is a zero, find_first_not_of gives npos and the min caps zeros at the
    // length, so "000" parses whole as 0.
    const size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
    size_t n = std::min(digits.size(), zeros + 19);
    std::optional<int64_t> v = unicode::ParseInteger<int64_t>(digits.substr(0, n), kDigits);
    // Twenty nines: the first nineteen exceed the int64 maximum, so one digit is dropped and
    // eighteen nines come back with length 18.
    if (!v) v = unicode::ParseInteger<int64_t>(digits.substr(0, --n), kDigits);
    // The length counts the leading zeros too, which ParseDuration needs for its scale: "05" gives
    // {5, 2}.
    return {static_cast<uint64_t>(v.value_or(0)), n};
}

}  // namespace

std::vector<int> ParsePortList(const std::string& value) {
    std::vector<int> ports;
    // One flag per possible port makes each duplicate check constant time while ports keeps the
    // order of first sight.
    std::vector<bool> seen(65536, false);
    auto add = [&](int port) {
        if (seen[static_cast<size_t>(port)]) return;
        seen[static_cast<size_t>(port)] = true;
        ports.push_back(port);
    };
    for (const std::string& raw : utils::Split(value, ",")) {
        std::string item = utils::TrimAsciiSpace(raw);
        if (item.find('-') == std::string::npos) {
            int port = 0;
            if (ParsePort(item, port)) add(port);
            continue;
        }
        // Each side is trimmed again, so " 80 - 90 " gives 80 to 90.
        std::vector<std::string> parts = utils::Split(item, "-");
        int first = 0;
        int last = 0;
        if (!ParsePort(utils::TrimAsciiSpace(parts[0]), first) ||
            !ParsePort(utils::TrimAsciiSpace(parts[1]), last))
            continue;
        // Both ends are at most 65535, so p cannot overflow and every index into seen is in range.
        for (int p = first; p <= last; ++p) add(p);
    }
    return ports;
}

std::vector<std::string> ParseAddressList(const std::string& value) {
    std::vector<std::string> items;
    for (const std::string& raw : utils::Split(value, ","))
        items.push_back(utils::TrimAsciiSpace(raw));
    return items;
}

bool ParseDuration(const std::string& text, std::chrono::nanoseconds& out) {
    const uint64_t maxNs = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const std::string_view view = text;
    // A duration must start with a digit, which rules out any sign.
    size_t i = unicode::DigitsEnd(view, 0);
    if (i == 0) return false;
    const std::optional<int64_t> wholeValue =
        unicode::ParseInteger<int64_t>(view.substr(0, i), kDigits);
    if (!wholeValue) return false;
    const uint64_t whole = static_cast<uint64_t>(*wholeValue);
    uint64_t frac = 0;
    double scale = 1;
    // "1.05s": whole 1, fraction "05" gives frac 5 and taken 2, so scale is 100 and the fraction
    // adds 5 × 1,000,000,000 / 100 = 50,000,000 ns.
    if (i < view.size() && view[i] == '.') {
        const size_t start = i + 1;
        i = unicode::DigitsEnd(view, start);
        // The fraction counts as far as its digits fit in 64 bits; the
        // ones after them add nothing that matters.
        auto [value, taken] = LeadingValue(view.substr(start, i - start));
        frac = value;
        for (size_t k = 0; k < taken; ++k) scale *= 10;
    }
    std::string unitText = text.substr(i);
    uint64_t unit = 0;
    if (unitText == "ns") {
        unit = 1;
    } else if (unitText == "us" || unitText == "\xC2\xB5s" || unitText == "\xCE\xBCs") {
        unit = 1000;
    } else if (unitText == "ms") {
        unit = 1000000;
    } else if (unitText == "s") {
        unit = 1000000000;
    } else if (unitText == "m") {
        unit = 60ull * 1000000000;
    } else if (unitText == "h") {
        unit = 3600ull * 1000000000;
    } else {
        return false;
    }
    // Checked by division before multiplying so whole * unit cannot wrap: with h, any whole above
    // 2,562,047 is refused.
    if (whole > maxNs / unit) return false;
    uint64_t ns = whole * unit;
    if (frac > 0) {
        // "1.5ms": frac 5, scale 10, unit 1,000,000, so extra is 500,000 and the total 1,500,000
        // ns; the product is a double, so very long fractions are rounded.
        double extra = static_cast<double>(frac) * (static_cast<double>(unit) / scale);
        if (extra >= static_cast<double>(maxNs)) return false;
        ns += static_cast<uint64_t>(extra);
        // The sum can still pass the maximum when whole * unit is already close to it.
        if (ns > maxNs) return false;
    }
    out = std::chrono::nanoseconds(static_cast<int64_t>(ns));
    return true;
}

std::chrono::nanoseconds WmiTimeoutFromOption(const std::string& text) {
    std::chrono::nanoseconds d{0};
    // Both checks must pass; any failure gives zero rather than an error.
    if (!helpers::IsValidTimeDuration(text) || !ParseDuration(text, d))
        return std::chrono::nanoseconds{0};
    return d;
}

}  // namespace quillet::cmd
