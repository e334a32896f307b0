/*
 * Converts real numbers read from WMI column text into 64-bit integers by truncating toward zero.
 * Values that are not finite, or that lie beyond about ±9.2e18, are refused.
 */
#include "pkg/agent-types/modules/windows/wmi_row.h"

#include <cmath>

#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::windows {

int64_t IntegerPart(double v) {
    // The ±9.2e18 bound keeps the cast inside the int64_t range, which ends near 9.22e18; casting
    // a double outside that range is undefined, so for example 1e19 yields 0.
    if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) return 0;
    return static_cast<int64_t>(v);
}

std::optional<int64_t> ReadIntegerIn(const std::string& text, int64_t lo, int64_t hi) {
    std::optional<double> v = unicode::ParseReal(text);
    if (!v || !std::isfinite(*v) || *v >= 9.2e18 || *v <= -9.2e18) return std::nullopt;
    double t = std::trunc(*v);
    // The range check runs after truncation. With lo=0 and hi=100, "100.7" gives 100 and "-0.5"
    // truncates to 0 and is accepted.
    if (t < static_cast<double>(lo) || t > static_cast<double>(hi)) return std::nullopt;
    return static_cast<int64_t>(t);
}

}  // namespace quillet::windows
