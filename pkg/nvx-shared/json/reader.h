// Reads JSON text into a free value. Integers keep their exact value (signed
// when they fit, else unsigned); every other number is a real. Duplicate keys
// keep the last value. Nesting deeper than maxDepth is refused, so that text
// from outside cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <string_view>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::json {

inline constexpr size_t kDefaultMaxDepth = 256;

result::Result<Value> Parse(std::string_view text, size_t maxDepth = kDefaultMaxDepth);

// The number a free value holds, as a real (integers converted); false when
// the value is not a number.
bool NumberAsDouble(const Value& v, double& out);

}  // namespace quillet::json
