// Reading the numbers of a cached WMI row: a real number, its integer part
// (the column texts come from row_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/types/windata/wmi_query.h"

namespace quillet::windows {

// A real number filling the whole text, as WMI writes numbers.
std::optional<double> ReadReal(const std::string& text);

// The integer part of a real number; 0 when it does not fit.
int64_t IntegerPart(double v);

// The integer part of the column read as a real number, when it lies within
// [lo, hi]; none otherwise.
std::optional<int64_t> ReadIntegerIn(const std::string& text, int64_t lo, int64_t hi);

}  // namespace quillet::windows
