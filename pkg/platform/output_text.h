// How the bytes a command writes are read as text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillet::platform {

enum class OutputText {
    // What a console program prints: the console's code page, or UTF-16 when
    // the output begins with a byte-order mark.
    Console,
    // The bytes of a file (what "type" writes): see DecodeFileBytes.
    FileBytes,
    // What cmd's internal commands write under its /U switch: UTF-16
    // little-endian, so every file name survives.
    Unicode,
};

// A file's bytes as UTF-8: a UTF-8 byte-order mark is dropped and valid UTF-8
// kept as it is; bytes that begin with a UTF-16 byte-order mark are converted;
// any other bytes are decoded by fromAnsi (the system's ANSI code page).
std::string DecodeFileBytes(std::string_view bytes,
                            const std::function<std::string(std::string_view)>& fromAnsi);

// UTF-16 bytes as UTF-8: little-endian unless a byte-order mark says
// otherwise (the mark is dropped). An odd last byte becomes U+FFFD.
std::string DecodeUtf16(std::string_view bytes);

// Whether the bytes are UTF-8 throughout.
bool IsUtf8(std::string_view bytes);

}  // namespace quillet::platform
