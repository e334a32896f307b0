/*
 * Turns registry paths into a hive plus a sub-path opened under it, swaps the view marker for the
 * native or 32-bit view, and renders raw value bytes as text by value type. String types go
 * through Utf16Text, which decodes little-endian UTF-16 up to the first NUL.
 */
#include "pkg/agent-types/connectors/registry_path.h"

#include <cstring>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/platform/crypto.h"
#include "pkg/platform/utf16.h"

namespace quillet::connectors {

using unicode::AsciiEqualFold;

namespace {

// REG_SZ data: UTF-16 little endian up to the first NUL (or the end; an odd
// last byte is dropped).
std::string Utf16Text(const std::vector<uint8_t>& data) {
    std::u16string s;
    s.reserve(data.size() / 2);
    // The bound i + 1 < size stops before an odd last byte. Bytes 0x41 0x00 make the character
    // 'A'.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        // Data after the first NUL is ignored, including the string terminator.
        if (c == 0) break;
        s.push_back(c);
    }
    return platform::Utf16ToUtf8(s);
}

}  // namespace

RegistryPath ParseRegistryPath(std::string_view path) {
    RegistryPath p;
    size_t last = path.rfind('\\');
    // For "HKLM\SOFTWARE\App", name is "App" and subPath is "SOFTWARE\App". Without any "\", both
    // are the whole path and the hive stays LocalMachine.
    p.name = std::string(last == std::string_view::npos ? path : path.substr(last + 1));
    size_t first = path.find('\\');
    if (first == std::string_view::npos) {
        p.subPath = std::string(path);
        return p;
    }
    std::string_view hive = path.substr(0, first);
    p.subPath = std::string(path.substr(first + 1));
    // HKLM and any unrecognised first word match none of these branches, so the default
    // LocalMachine is kept.
    if (AsciiEqualFold(hive, "HKU") || AsciiEqualFold(hive, "HKEY_USERS")) {
        p.hive = RegistryHive::Users;
    } else if (AsciiEqualFold(hive, "HKCR") || AsciiEqualFold(hive, "HKEY_CLASSES_ROOT")) {
        p.hive = RegistryHive::ClassesRoot;
    } else if (AsciiEqualFold(hive, "HKCU") || AsciiEqualFold(hive, "HKEY_CURRENT_USER")) {
        p.hive = RegistryHive::CurrentUser;
    } else if (AsciiEqualFold(hive, "HKCC") || AsciiEqualFold(hive, "HKEY_CURRENT_CONFIG")) {
        p.hive = RegistryHive::CurrentConfig;
    }
    return p;
}

std::string RegistryPathInView(std::string_view path, bool wow32) {
    std::string out(path);
    // Only the first marker is replaced.
    size_t at = out.find(kRegistryViewMarker);
    if (at == std::string::npos) return out;
    // "SOFTWARE\%sApp" becomes "SOFTWARE\Wow6432Node\App" in the 32-bit view and "SOFTWARE\App" in
    // the native view.
    out.replace(at, kRegistryViewMarker.size(), wow32 ? std::string(kRegistryWow32) : "");
    return out;
}

result::Result<std::string> RegistryValueText(uint32_t type, const std::vector<uint8_t>& data) {
    constexpr uint32_t kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kQword = 11;
    switch (type) {
        case kSz:
        case kExpandSz:
            return Utf16Text(data);
        case kBinary:
            return platform::crypto::Base64Encode(data);
        case kDword: {
            // Bytes beyond the fourth are ignored. Fewer than four is an error, not a zero.
            if (data.size() < 4) return result::Error("REG_DWORD value shorter than 4 bytes");
            // Little endian: the bytes 01 00 00 00 give 1.
            uint32_t v = uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) |
                         (uint32_t(data[3]) << 24);
            return std::to_string(v);
        }
        case kQword: {
            if (data.size() < 8) return result::Error("REG_QWORD value shorter than 8 bytes");
            uint64_t v = 0;
            // Works from byte 7 down, so byte 0 ends up least significant.
            for (int i = 7; i >= 0; --i) v = (v << 8) | data[static_cast<size_t>(i)];
            int64_t sv;
            // memcpy reinterprets the same bits as signed, so eight 0xFF bytes give "-1".
            std::memcpy(&sv, &v, sizeof sv);
            return std::to_string(sv);
        }
        default:
            // The error names the type number received.
            return result::Error(gofmt::Sprintf("We dont support type: %d", type));
    }
}

}  // namespace quillet::connectors
