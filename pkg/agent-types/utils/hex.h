// Hexadecimal texts and digests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::utils {

// The bytes of a hexadecimal text in reverse order, as lower-case hex. With
// twoBytes only the last two bytes of the reversed sequence are kept (the
// first two of the input, swapped). Empty for a text that is not hex (odd
// length, other characters) and, with twoBytes, for fewer than two bytes.
std::string LittleEndian(std::string_view hex, bool twoBytes);

// The groups of a GUID text with the byte order of the first three turned
// (mixed order to in order, or back): the first group reversed whole, the
// second and third their first two bytes swapped, as lower-case hex; the
// groups after the third stay as they are. Five groups of a well-formed text
// (8-4-4-4-12 digits) are read and written by platform/guid_text.h; groups of
// other lengths or digits are each turned by LittleEndian.
std::vector<std::string> SwapGuidGroups(std::vector<std::string> groups);

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string StringToMD5(std::string_view text);

}  // namespace quillet::utils
