// Registry keys: an owned HKEY with the reads the agent needs (value names,
// sub-key names, every value with its data, one value's type and bytes) and the writes its tests
// need.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pkg/nvx-shared/result/result.h"
#include "pkg/platform/unique_any.h"

namespace quillet::platform {

enum class RegistryView {
    Native,  // the 64-bit view of this 64-bit program
    Wow32,   // the 32-bit view (KEY_WOW64_32KEY)
};

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

struct NamedRegistryValue {
    std::string name;  // empty for the key's default value
    RegistryValue value;
};

class RegistryKey {
  public:
    RegistryKey() = default;

    // Opens root\path (path may be empty: the root itself) with the rights
    // given (KEY_QUERY_VALUE, KEY_ENUMERATE_SUB_KEYS...). code, when given,
    // receives the Win32 result.
    static result::Result<RegistryKey> Open(HKEY root, const std::string& path, REGSAM access,
                                            RegistryView view = RegistryView::Native,
                                            LONG* code = nullptr);
    // Creates (or opens) root\path for writing.
    static result::Result<RegistryKey> Create(HKEY root, const std::string& path,
                                              RegistryView view = RegistryView::Native);
    // Deletes root\path with everything below it; a missing key is no error.
    static result::Error DeleteTree(HKEY root, const std::string& path,
                                    RegistryView view = RegistryView::Native);

    result::Result<std::vector<std::string>> ValueNames() const;
    result::Result<std::vector<std::string>> SubKeyNames() const;
    // Every value with its type and data, in one enumeration of the key.
    result::Result<std::vector<NamedRegistryValue>> Values() const;
    result::Result<RegistryValue> Value(const std::string& name) const;

    result::Error SetValue(const std::string& name, DWORD type, const std::vector<uint8_t>& data);
    result::Error SetString(const std::string& name, const std::string& text, DWORD type = REG_SZ);
    result::Error SetDword(const std::string& name, uint32_t v);
    result::Error SetQword(const std::string& name, uint64_t v);

    HKEY Get() const { return key_.Get(); }
    bool Valid() const { return key_.Valid(); }

  private:
    struct Traits {
        using Type = HKEY;
        static Type None() { return nullptr; }
        static bool Valid(Type k) { return k != nullptr; }
        static void Close(Type k) { ::RegCloseKey(k); }
    };
    explicit RegistryKey(HKEY k) : key_(k) {}
    UniqueAny<Traits> key_;
};

// The text of a registry error code ("The system cannot find the file
// specified." for a missing key).
std::string RegistryErrorText(LONG code);

}  // namespace quillet::platform
