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

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos)
        return std::nullopt;
    const std::wstring wide = Widen(name);
    // Both calls give 0 for a name that is not set (ERROR_ENVVAR_NOT_FOUND)
    // and may give 0 for an empty value, without an error: the error tells
    // them apart. The value may change between the calls: one more try with
    // its new size.
    const auto emptyOrUnset = []() -> std::optional<std::string> {
        if (::GetLastError() == ERROR_SUCCESS) return std::string();
        return std::nullopt;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD need = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        if (need == 0) return emptyOrUnset();
        std::wstring value(need, L'\0');
        ::SetLastError(ERROR_SUCCESS);
        const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), value.data(), need);
        if (got == 0) return emptyOrUnset();
        if (got < need) {
            value.resize(got);
            return Narrow(value);
        }
    }
    return std::nullopt;
}

}  // namespace quillet::platform
