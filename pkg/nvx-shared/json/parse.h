// Reading JSON text into free values. Integers keep their exact value (a
// non-negative one beyond int64 as uint64); nesting deeper than a fixed bound
// is an error, not a risk to the stack.
#pragma once

#include <string_view>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::json {

inline constexpr int kMaxParseDepth = 64;

result::Result<Value> Parse(std::string_view text);

}  // namespace quillet::json
