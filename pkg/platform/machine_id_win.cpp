#include <windows.h>

#include "pkg/platform/machine_id.h"
#include "pkg/platform/registry_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

constexpr const char* kKey = "SOFTWARE\\Microsoft\\Cryptography";

std::string LowerTrimmed(std::string s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    s = s.substr(b, s.find_last_not_of(ws) - b + 1);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

result::Result<std::string> MachineIdentifier() {
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kKey, KEY_QUERY_VALUE);
    if (!key.ok()) return key.error().Wrap(std::string("open HKLM\\") + kKey);
    auto value = key->Value("MachineGuid");
    if (!value.ok()) return value.error().Wrap("read MachineGuid");
    if (value->type != REG_SZ) return result::Error("MachineGuid is not a text");
    const std::vector<uint8_t>& data = value->data;
    std::wstring text;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c == L'\0') break;
        text.push_back(c);
    }
    std::string id = LowerTrimmed(Narrow(text));
    if (id.empty()) return result::Error("MachineGuid is empty");
    return id;
}

}  // namespace quillet::platform
