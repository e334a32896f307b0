// Reading JSON text into free values.
#pragma once

#include <string_view>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::json {

// The value of a JSON text; integers stay exact 64-bit values, objects keep
// their keys (sorted). A text that does not parse gives the parser's error.
result::Result<Value> Parse(std::string_view text);

}  // namespace quillet::json
