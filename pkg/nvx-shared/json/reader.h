// Reads JSON text into a free value. Integers keep their exact value (signed
// when they fit, else unsigned); every other number is a real. Duplicate keys
// keep the last value. Nesting deeper than maxDepth is refused, so that text
// from outside cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::json {

inline constexpr size_t kDefaultMaxDepth = 256;

result::Result<Value> Parse(std::string_view text, size_t maxDepth = kDefaultMaxDepth);

// Where a text stops being JSON, told without any of its content (the error
// text of Parse quotes what was read last, which may be a password).
struct ParseFault {
    // "syntax error", "unexpected end of input" or "nesting is too deep".
    std::string what;
    // The offset of the byte at which reading stopped (the text's size at its
    // end); none for the nesting fault.
    std::optional<size_t> offset;
    // The members and list elements that lead there, each key as "." and the
    // key, each list position as "[n]" (".db_unpwd[0].pwd"); the last is the
    // one being read, or in an object the last key read before the fault.
    std::string path;
};

// Parse, and on failure also fills fault.
result::Result<Value> Parse(std::string_view text, size_t maxDepth, ParseFault& fault);

// The number a free value holds, as a real (integers converted); false when
// the value is not a number.
bool NumberAsDouble(const Value& v, double& out);

}  // namespace quillet::json
