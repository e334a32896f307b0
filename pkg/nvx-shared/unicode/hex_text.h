// Bytes written as hexadecimal text, two digits a byte, and read back: for
// every writer and reader of hexadecimal byte texts (digests, signatures,
// identifiers).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::unicode {

enum class HexCase { Lower, Upper };

// Two digits for each byte, most significant first.
std::string EncodeHex(std::string_view bytes, HexCase letters = HexCase::Lower);
void AppendHex(std::string& out, std::string_view bytes, HexCase letters = HexCase::Lower);

// The bytes of a text of digits of either case, two a byte; nothing for an
// odd length or any other character.
std::optional<std::string> DecodeHex(std::string_view text);

}  // namespace quillet::unicode
