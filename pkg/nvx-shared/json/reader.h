// Reads JSON text into a free value. Integers keep their exact value (signed
// when they fit, else unsigned); every other number is a real. Duplicate keys
// keep the last value. Nesting deeper than maxDepth is refused, so that text
// from outside cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::json {

inline constexpr size_t kDefaultMaxDepth = 256;

result::Result<Value> Parse(std::string_view text, size_t maxDepth = kDefaultMaxDepth);

// Where a text stops being JSON, told without any of its content (the error
// text of Parse quotes what was read last, which may be a password).
struct ParseFault {
    // "syntax error", "unexpected end of input", "nesting is too deep",
    // "number out of range" or, for a reading that keeps what decoded,
    // "bytes after the document".
    std::string what;
    // The offset of the byte at which reading stopped (the text's size at its
    // end; the number's first byte for a number); none for the nesting fault.
    std::optional<size_t> offset;
    // The members and list elements that lead there, each key as "." and the
    // key, each list position as "[n]" (".db_unpwd[0].pwd"); the last is the
    // one being read, or in an object the last key read before the fault.
    std::string path;
};

// Parse, and on failure also fills fault.
result::Result<Value> Parse(std::string_view text, size_t maxDepth, ParseFault& fault);

// The parts of a text that a reading which keeps what decoded left out.
struct Refusals {
    size_t count = 0;
    // The first kMaxRefusalsTold of them.
    std::vector<ParseFault> told;
};
inline constexpr size_t kMaxRefusalsTold = 8;

struct ParseOptions {
    size_t maxDepth = kDefaultMaxDepth;
    // When set, the reading keeps what decoded, as a decoder that skips what
    // it cannot store: a number beyond the range of a real, and a list or
    // object nested deeper than maxDepth, stand as null; whatever follows a
    // whole document (a NUL byte, another text) is left unread. Each is told
    // here. A text that breaks the syntax is still refused whole.
    Refusals* keepWhatDecoded = nullptr;
};

// Parse under options, and on failure also fills fault.
result::Result<Value> Parse(std::string_view text, const ParseOptions& options, ParseFault& fault);

// A fault told without the text: its kind, the offset and, after "near "
// and where, the path ("syntax error at offset 9, near level data.db[1]").
std::string FaultText(const ParseFault& fault, std::string_view where);

// The number a free value holds, as a real (integers converted); false when
// the value is not a number.
bool NumberAsDouble(const Value& v, double& out);

}  // namespace quillet::json
