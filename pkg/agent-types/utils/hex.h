// Hexadecimal texts and digests.
#pragma once

#include <string>
#include <string_view>

namespace quillet::utils {

// The bytes of a hexadecimal text in reverse order, as lower-case hex. With
// twoBytes only the last two bytes of the reversed sequence are kept (the
// first two of the input, swapped). Empty for a text that is not hex (odd
// length, other characters) and, with twoBytes, for fewer than two bytes.
std::string LittleEndian(std::string_view hex, bool twoBytes);

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string StringToMD5(std::string_view text);

}  // namespace quillet::utils
