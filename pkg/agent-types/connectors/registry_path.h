// Registry paths as the discovery modules write them: the hive first
// ("HKLM\SOFTWARE\..."), optionally with the view marker "%s" (read in the
// native and in the 32-bit view) and the wildcard "*\" (read under every
// sub-key of a key).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::connectors {

enum class RegistryHive { LocalMachine, Users, ClassesRoot, CurrentUser, CurrentConfig };

// The view marker and what it stands for in the 32-bit view.
inline constexpr std::string_view kRegistryViewMarker = "%s";
inline constexpr std::string_view kRegistryWow32 = "Wow6432Node\\";
inline constexpr std::string_view kRegistryWildcard = "*\\";

struct RegistryPath {
    RegistryHive hive = RegistryHive::LocalMachine;
    std::string subPath;  // opened under the hive
    std::string name;     // the last component
};

// The hive of the first component (HKU, HKCR, HKCU, HKCC and their long
// names, without regard to case; any other word is HKEY_LOCAL_MACHINE) and
// the rest of the path. A path without "\" is opened whole under
// HKEY_LOCAL_MACHINE.
RegistryPath ParseRegistryPath(std::string_view path);

// The path with its view marker replaced: by nothing (native) or by
// "Wow6432Node\" (32-bit).
std::string RegistryPathInView(std::string_view path, bool wow32);

// The text of a registry value by its type: REG_SZ and REG_EXPAND_SZ as
// stored, REG_BINARY in padded Base64, REG_DWORD unsigned, REG_QWORD signed.
// Other types give "We dont support type: <type>"; data too short for its
// type is an error too.
result::Result<std::string> RegistryValueText(uint32_t type, const std::vector<uint8_t>& data);

}  // namespace quillet::connectors
