#include <windows.h>

#include "pkg/platform/env_text.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

result::Result<std::string> ExpandEnvironmentText(std::string_view text) {
    constexpr DWORD kMax = 32768;  // ExpandEnvironmentStrings' own limit, the end included
    const result::Error tooLong("cannot expand the variables of " +
                                std::string(text.substr(0, 64)) +
                                "...: longer than 32767 characters");
    const std::wstring in = Widen(std::string(text));
    if (in.size() >= kMax) return tooLong;
    DWORD need = ::ExpandEnvironmentStringsW(in.c_str(), nullptr, 0);
    if (need == 0 || need > kMax) return tooLong;
    std::wstring out(need, L'\0');
    DWORD got = ::ExpandEnvironmentStringsW(in.c_str(), out.data(), need);
    if (got == 0 || got > need) return tooLong;
    out.resize(got - 1);
    return Narrow(out);
}

}  // namespace quillet::platform
