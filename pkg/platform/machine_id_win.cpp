/*
 * Reads four identifiers of the Windows machine, each returned as text or as an error naming the
 * step that failed. MachineIdentifier reads the MachineGuid registry value and returns it
 * lowercased and trimmed. SystemUuid reads the raw SMBIOS tables and passes them to
 * SmbiosSystemUuid. ComputerName and SystemVolumeSerial give the computer name and the serial of
 * the volume that holds the Windows folder. The functions share no state and may be called in any
 * order.
 */
#include <windows.h>

#include <cstdio>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/platform/machine_id.h"
#include "pkg/platform/registry_win.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

constexpr const char* kKey = "SOFTWARE\\Microsoft\\Cryptography";

// Strips spaces, tabs, CR and LF from both ends, then lowercases ASCII letters only, so "
// AB-12\r\n" becomes "ab-12".
std::string LowerTrimmed(std::string_view s) {
    return unicode::AsciiLower(unicode::TrimCharsView(s, " \t\r\n"));
}

}  // namespace

result::Result<std::string> MachineIdentifier() {
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kKey, KEY_QUERY_VALUE);
    if (!key.ok()) return key.error().Wrap(std::string("open HKLM\\") + kKey);
    auto value = key->Value("MachineGuid");
    if (!value.ok()) return value.error().Wrap("read MachineGuid");
    // Only a plain REG_SZ string is accepted; any other value type is an error, not a conversion.
    if (value->type != REG_SZ) return result::Error("MachineGuid is not a text");
    const std::vector<uint8_t>& data = value->data;
    std::wstring text;
    // The value arrives as raw bytes, and each pair is one little-endian UTF-16 unit. Reading
    // stops at the first NUL unit and never uses an odd last byte, so bytes 61 00 42 00 00 00 give
    // "aB".
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c == L'\0') break;
        text.push_back(c);
    }
    std::string id = LowerTrimmed(Narrow(text));
    // A value that is empty or holds only whitespace is an error rather than an empty identifier.
    if (id.empty()) return result::Error("MachineGuid is empty");
    return id;
}

result::Result<std::string> SystemUuid() {
    // The provider signature for the raw SMBIOS tables, with 'R' in the high byte.
    constexpr DWORD kRsmb = 'R' << 24 | 'S' << 16 | 'M' << 8 | 'B';
    // Called with no buffer, so that it only reports the size the tables need; zero means the
    // tables could not be read.
    const UINT size = ::GetSystemFirmwareTable(kRsmb, 0, nullptr, 0);
    if (size == 0) return result::Error("SMBIOS tables: " + SystemErrorText(::GetLastError()));
    std::string raw(size, '\0');
    const UINT got = ::GetSystemFirmwareTable(kRsmb, 0, raw.data(), size);
    // A result above the buffer size is treated as a failure too, since the buffer could not have
    // held the tables.
    if (got == 0 || got > size)
        return result::Error("SMBIOS tables: " + SystemErrorText(::GetLastError()));
    raw.resize(got);
    return SmbiosSystemUuid(raw);
}

result::Result<std::string> ComputerName() {
    // On success GetComputerNameW sets n to the length without the terminator, so the string is
    // built from exactly n characters.
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &n))
        return result::Error("computer name: " + SystemErrorText(::GetLastError()));
    return Narrow(std::wstring(name, n));
}

result::Result<std::string> SystemVolumeSerial() {
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT n = ::GetSystemWindowsDirectoryW(folder, MAX_PATH + 1);
    // A return above MAX_PATH is the size the path would need, so it counts as a failure just as
    // zero does.
    if (n == 0 || n > MAX_PATH)
        return result::Error("system folder: " + SystemErrorText(::GetLastError()));
    wchar_t volume[MAX_PATH + 1] = {};
    // The volume root is derived from the Windows folder, so the serial is that of the volume
    // holding it.
    if (!::GetVolumePathNameW(folder, volume, MAX_PATH + 1))
        return result::Error("volume of the system folder: " + SystemErrorText(::GetLastError()));
    DWORD serial = 0;
    if (!::GetVolumeInformationW(volume, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return result::Error("volume serial of " + Narrow(volume) + ": " +
                             SystemErrorText(::GetLastError()));
    // Eight hex digits and the terminator: serial 0x1A2B3C4D prints as "1a2b3c4d", and 255 as
    // "000000ff".
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(serial));
    return std::string(text);
}

}  // namespace quillet::platform
