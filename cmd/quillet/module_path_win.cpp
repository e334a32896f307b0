/*
 * Asks Windows for the running executable's path in UTF-16, doubling the buffer from MAX_PATH
 * while it fills completely, up to 32768 characters, and returns it as UTF-8, or empty on failure.
 */
#include <windows.h>

#include <string>

#include "cmd/quillet/config_block.h"
#include "pkg/platform/utf16.h"

namespace quillet::cmd {

std::string ModulePath() {
    std::wstring buf(MAX_PATH, L'\0');
    while (true) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return "";
        if (n < buf.size()) {
            buf.resize(n);
            return platform::Narrow(buf);
        }
        if (buf.size() >= 32768) return "";
        buf.resize(buf.size() * 2);
    }
}

}  // namespace quillet::cmd
