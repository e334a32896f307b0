// UTF-8 inside, UTF-16 at the Windows API boundary. Invalid input is replaced
// by U+FFFD rather than dropped, so nothing is silently lost.
#pragma once

#include <string>
#include <string_view>

namespace quillet::platform {

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// Bytes that begin with a UTF-16 byte-order mark (FF FE little-endian, FE FF
// big-endian) as UTF-8 without the mark; false for any other bytes. An odd
// last byte becomes U+FFFD.
bool Utf16BomToUtf8(std::string_view bytes, std::string& out);

#ifdef _WIN32
inline std::wstring Widen(std::string_view s) {
    std::u16string u = Utf8ToUtf16(s);
    return std::wstring(u.begin(), u.end());
}
inline std::string Narrow(std::wstring_view s) {
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size()));
}
#endif

}  // namespace quillet::platform
