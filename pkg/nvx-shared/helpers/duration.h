// Durations written as text in Go's form ("90s", "1.5h", "2h45m", "-1s"): the
// one reader of the WMI time-out option and the test of its syntax.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quillet::helpers {

// The duration that fills the whole text: an optional "+" or "-", then one or
// more decimal numbers, each with an optional fraction ("1.5", "1.", ".5") and
// one of the units ns, us, µs (U+00B5 or U+03BC), ms, s, m, h, in that case
// ("10S" is none); a bare "0" (signed too) is zero. Digits of a fraction past
// what 64 bits hold add nothing. None for any other text (a bare number other
// than zero, blanks, an exponent) and for a value beyond the range of 64-bit
// nanoseconds.
std::optional<std::chrono::nanoseconds> ParseTimeDuration(std::string_view text);

// Whether ParseTimeDuration reads the text.
bool IsValidTimeDuration(std::string_view text);

}  // namespace quillet::helpers
