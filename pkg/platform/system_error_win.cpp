/*
 * Turns a Win32 error code into text: a fixed English text for file-not-found, otherwise the
 * system message in US English, otherwise in the default language, and otherwise a numbered
 * fallback. Format asks FormatMessageW for the message without insert expansion into a
 * 512-character buffer. It then narrows the result to UTF-8 and trims surrounding white space.
 */
#include "pkg/platform/system_error_win.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

std::string Format(DWORD code, DWORD lang) {
    wchar_t buf[512];
    DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         lang, buf, static_cast<DWORD>(sizeof(buf) / sizeof(buf[0])), nullptr);
    // A return of 0 means no message was found in that language or the call failed, and the caller
    // moves on to its next choice.
    if (n == 0) return {};
    return unicode::TrimChars(Narrow(std::wstring_view(buf, n)), " \t\r\n");
}

}  // namespace

std::string SystemErrorText(DWORD code) {
    if (code == ERROR_FILE_NOT_FOUND) return "The system cannot find the file specified.";
    std::string text = Format(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // With language 0, FormatMessageW searches its own default order of languages.
    if (text.empty()) text = Format(code, 0);
    if (text.empty()) text = gofmt::Sprintf("Winapi error #%d", static_cast<unsigned>(code));
    return text;
}

}  // namespace quillet::platform
