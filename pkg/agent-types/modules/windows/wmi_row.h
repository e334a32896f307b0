// Reading the numbers of a cached WMI row: the integer part of a real number
// (the column texts come from row_text.h, real numbers are read by
// unicode::ParseReal).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/types/windata/wmi_query.h"

namespace quillet::windows {

// The integer part of a real number; 0 when it does not fit.
int64_t IntegerPart(double v);

// The integer part of the column read as a real number, when it lies within
// [lo, hi]; none otherwise.
std::optional<int64_t> ReadIntegerIn(const std::string& text, int64_t lo, int64_t hi);

}  // namespace quillet::windows
