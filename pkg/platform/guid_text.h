// The text of a GUID or UUID: 16 bytes as 32 hexadecimal digits in groups of
// 8-4-4-4-12, for every writer and reader of one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/unicode/hex_text.h"

namespace quillet::platform {

// How the 16 bytes stand for the text's digits.
enum class GuidOrder {
    // Byte by byte as the text reads (RFC 4122).
    InOrder,
    // The first three groups least significant byte first, the last two in
    // order: Windows' GUID structure, SQL Server's uniqueidentifier and the
    // SMBIOS system UUID from version 2.6 on.
    Mixed,
};

// The text of 16 bytes (fewer are read as zeros, more are not read).
std::string GuidText(std::string_view bytes, GuidOrder order,
                     unicode::HexCase letters = unicode::HexCase::Lower);

// The 16 bytes of a 36-character text of that form (digits of either case);
// nothing for any other text.
std::optional<std::string> GuidBytes(std::string_view text, GuidOrder order);

}  // namespace quillet::platform
