/*
 * Formats reals and calendar times as text for the WMI method path. Both real widths share one
 * template, which picks exponent or fixed form from the shortest scientific rendering. Dates are
 * built from fixed-width fields, a nanosecond fraction with its trailing zeros trimmed, and a
 * fixed UTC suffix.
 */
#include "pkg/agent-types/connectors/wmi_method_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::connectors::wmitext {

namespace {

template <class F>
std::string Plain(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char sci[64];
    // Shortest scientific rendering, e.g. 1234567 gives "1.234567e+06". The exponent after 'e'
    // decides the form, and it falls back to 0 (fixed form) if it does not parse.
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    std::string s(sci, r.ptr);
    size_t e = s.find('e');
    int exp = unicode::ParseInteger<int>(std::string_view(s).substr(e + 1)).value_or(0);
    // Keeps the shortest mantissa and rewrites the exponent with a sign and at least two digits,
    // so 1.5e300 ends "e+300".
    if (exp < -4 || exp >= 6) {
        std::string mantissa = s.substr(0, e);
        char buf[16];
        std::snprintf(buf, sizeof buf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        return mantissa + buf;
    }
    char fixed[400];
    // Only reached for exponents -4 to 5, e.g. 123456 or 0.0001.
    auto f = std::to_chars(fixed, fixed + sizeof fixed, v, std::chars_format::fixed);
    return std::string(fixed, f.ptr);
}

}  // namespace

std::string PlainReal(double v) {
    return Plain(v);
}

std::string PlainReal32(float v) {
    return Plain(v);
}

std::string PlainDate(int year, int month, int day, int hour, int minute, int second,
                      uint32_t nanos) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    std::string out = buf;
    if (nanos != 0) {
        char frac[16];
        std::snprintf(frac, sizeof frac, ".%09u", static_cast<unsigned>(nanos));
        // 250000000 prints as ".250000000" and trims to ".25".
        out += unicode::TrimRightChars(frac, "0");
    }
    return out + " +0000 UTC";
}

}  // namespace quillet::connectors::wmitext
