/*
 * Wraps the Win32 registry calls. RegistryKey owns an opened or created HKEY; its reads turn
 * UTF-16 names into UTF-8 and its writes turn UTF-8 into UTF-16. Every failure becomes a
 * result::Error carrying the system text of the code, through Fail. The two name listings share
 * EnumNames, which retries with a larger buffer on ERROR_MORE_DATA; Values and Value grow their
 * data buffers the same way, because a value can change size between two calls. DeleteTree opens
 * the key first, so a key it cannot open ends with no error.
 */
#include "pkg/platform/registry_win.h"

#include <algorithm>
#include <cstring>

#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

// Any view but Wow32 asks explicitly for the 64-bit view.
REGSAM ViewFlag(RegistryView view) {
    return view == RegistryView::Wow32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

result::Error Fail(LONG code) {
    return result::Error(RegistryErrorText(code));
}

// Names are at most 16383 characters; most are far shorter, so a listing
// starts with a short buffer and grows it when the registry asks for more.
constexpr DWORD kShortName = 256;
// One more than the 16383-character limit, to leave room for the terminator the enumeration
// writes.
constexpr DWORD kMaxName = 16384;
// Value data starts in a buffer of this size and grows to what the registry
// reports, within kMaxValueData.
constexpr DWORD kFirstData = 1024;
// Caps buffer growth at 64 MiB, so a huge or ever-growing value ends in an error rather than in
// endless allocation.
constexpr size_t kMaxValueData = 64u * 1024 * 1024;

// Enumerates names with RegEnumKeyExW or RegEnumValueW.
template <class Enum>
result::Result<std::vector<std::string>> EnumNames(Enum enumOne) {
    std::vector<std::string> names;
    std::wstring buf(kShortName, L'\0');
    for (DWORD i = 0;; ++i) {
        // len goes in as the buffer size in characters and comes back as the name's length without
        // the terminator, which is why Narrow takes exactly len characters.
        DWORD len = static_cast<DWORD>(buf.size());
        LONG rc = enumOne(i, buf.data(), &len);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // On ERROR_MORE_DATA the buffer jumps straight to the maximum, once, and the same index is
        // tried again; --i cancels the loop's ++i. If even the largest buffer is too short, the
        // code falls through to Fail.
        if (rc == ERROR_MORE_DATA && buf.size() < kMaxName) {
            buf.assign(kMaxName, L'\0');
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS) return Fail(rc);
        names.push_back(Narrow(std::wstring_view(buf.data(), len)));
    }
    return names;
}

}  // namespace

std::string RegistryErrorText(LONG code) {
    return SystemErrorText(static_cast<DWORD>(code));
}

// code is set before the success check, so a caller can tell ERROR_FILE_NOT_FOUND from other
// failures, as the tests do.
result::Result<RegistryKey> RegistryKey::Open(HKEY root, const std::string& path, REGSAM access,
                                              RegistryView view, LONG* code) {
    HKEY k = nullptr;
    std::wstring p = Widen(path);
    LONG rc = ::RegOpenKeyExW(root, p.c_str(), 0, access | ViewFlag(view), &k);
    if (code) *code = rc;
    if (rc != ERROR_SUCCESS) return Fail(rc);
    return RegistryKey(k);
}

result::Result<RegistryKey> RegistryKey::Create(HKEY root, const std::string& path,
                                                RegistryView view) {
    HKEY k = nullptr;
    std::wstring p = Widen(path);
    // Opens the key instead when it already exists. REG_OPTION_NON_VOLATILE keeps the key across
    // restarts.
    LONG rc = ::RegCreateKeyExW(root, p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS | ViewFlag(view), nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return Fail(rc);
    return RegistryKey(k);
}

result::Error RegistryKey::DeleteTree(HKEY root, const std::string& path, RegistryView view) {
    // When the key cannot be opened, nothing is deleted and a nil error comes back; this is how a
    // missing key counts as no error.
    auto key = Open(root, path, KEY_ALL_ACCESS, view);
    if (!key.ok()) return {};
    // A null sub-key name deletes everything below the opened key but leaves the key itself.
    // RegDeleteKeyExW then removes that key by its path under root, in the same view.
    LONG rc = ::RegDeleteTreeW(key->Get(), nullptr);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Fail(rc);
    std::wstring p = Widen(path);
    rc = ::RegDeleteKeyExW(root, p.c_str(), ViewFlag(view), 0);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Fail(rc);
    return {};
}

result::Result<std::vector<std::string>> RegistryKey::ValueNames() const {
    return EnumNames([&](DWORD i, wchar_t* buf, DWORD* len) {
        return ::RegEnumValueW(key_.Get(), i, buf, len, nullptr, nullptr, nullptr, nullptr);
    });
}

result::Result<std::vector<std::string>> RegistryKey::SubKeyNames() const {
    return EnumNames([&](DWORD i, wchar_t* buf, DWORD* len) {
        return ::RegEnumKeyExW(key_.Get(), i, buf, len, nullptr, nullptr, nullptr, nullptr);
    });
}

result::Result<std::vector<NamedRegistryValue>> RegistryKey::Values() const {
    std::vector<NamedRegistryValue> values;
    std::wstring name(kShortName, L'\0');
    std::vector<uint8_t> data(kFirstData);
    // rounds counts the retries for the current index and is reset after each value is read. More
    // than 16 retries in a row fail.
    int rounds = 0;
    for (DWORD i = 0;;) {
        DWORD nameLen = static_cast<DWORD>(name.size());
        DWORD dataLen = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        LONG rc = ::RegEnumValueW(key_.Get(), i, name.data(), &nameLen, nullptr, &type, data.data(),
                                  &dataLen);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_MORE_DATA) {
            // The data, the name or both did not fit (a value may also grow
            // between two calls): grow what was too short and ask again.
            if (++rounds > 16) return Fail(rc);
            // Growth order: first the data grows to the size the registry reported, if that is
            // within the cap. Otherwise the name buffer grows to its maximum, once. Otherwise the
            // data doubles up to the cap, for example 1024 to 2048. At the cap, with a full-size
            // name buffer, the enumeration fails.
            if (dataLen > data.size() && dataLen <= kMaxValueData) {
                data.resize(dataLen);
            } else if (name.size() < kMaxName) {
                name.assign(kMaxName, L'\0');
            } else if (data.size() < kMaxValueData) {
                data.resize(std::min(kMaxValueData, data.size() * 2));
            } else {
                return Fail(rc);
            }
            continue;
        }
        if (rc != ERROR_SUCCESS) return Fail(rc);
        NamedRegistryValue v;
        v.name = Narrow(std::wstring_view(name.data(), nameLen));
        v.value.type = type;
        // dataLen is clamped to the buffer size so the copy never reads past data. An empty value
        // has dataLen 0 and copies nothing.
        v.value.data.assign(data.begin(), data.begin() + std::min<size_t>(dataLen, data.size()));
        values.push_back(std::move(v));
        rounds = 0;
        // The index advances only after a successful read, so every retry asks for the same value
        // again.
        ++i;
    }
    return values;
}

result::Result<RegistryValue> RegistryKey::Value(const std::string& name) const {
    std::wstring n = Widen(name);
    RegistryValue v;
    DWORD size = 0;
    // This first call, with null data, learns only the type and size. A missing value fails here
    // with the registry's code, and the loop is skipped.
    LONG rc = ::RegQueryValueExW(key_.Get(), n.c_str(), nullptr, &v.type, nullptr, &size);
    // The value may grow between the two calls; a few rounds settle it.
    for (int round = 0; round < 4 && rc == ERROR_SUCCESS; ++round) {
        v.data.assign(size, 0);
        DWORD got = size;
        rc = ::RegQueryValueExW(key_.Get(), n.c_str(), nullptr, &v.type, v.data.data(), &got);
        if (rc == ERROR_SUCCESS) {
            v.data.resize(got);
            return v;
        }
        if (rc == ERROR_MORE_DATA) {
            // A larger reported size is used as it is; otherwise the size doubles plus 16, so 0
            // becomes 16 and 100 becomes 216. rc is reset so the loop goes on.
            size = got > size ? got : size * 2 + 16;
            rc = ERROR_SUCCESS;
        }
    }
    // When all four rounds ended in ERROR_MORE_DATA, rc is ERROR_SUCCESS at this point, so the
    // error reports ERROR_MORE_DATA.
    return Fail(rc == ERROR_SUCCESS ? ERROR_MORE_DATA : rc);
}

result::Error RegistryKey::SetValue(const std::string& name, DWORD type,
                                    const std::vector<uint8_t>& data) {
    std::wstring n = Widen(name);
    LONG rc = ::RegSetValueExW(key_.Get(), n.c_str(), 0, type, data.data(),
                               static_cast<DWORD>(data.size()));
    return rc == ERROR_SUCCESS ? result::Error() : Fail(rc);
}

result::Error RegistryKey::SetString(const std::string& name, const std::string& text, DWORD type) {
    std::wstring w = Widen(text);
    // The size includes the terminator, which c_str supplies: "Grüße" is five UTF-16 units plus
    // one, 12 bytes.
    std::vector<uint8_t> data((w.size() + 1) * sizeof(wchar_t));
    std::memcpy(data.data(), w.c_str(), data.size());
    return SetValue(name, type, data);
}

result::Error RegistryKey::SetDword(const std::string& name, uint32_t v) {
    std::vector<uint8_t> data(4);
    // memcpy keeps the machine's byte order, which on Windows is the little-endian layout
    // REG_DWORD expects.
    std::memcpy(data.data(), &v, 4);
    return SetValue(name, REG_DWORD, data);
}

result::Error RegistryKey::SetQword(const std::string& name, uint64_t v) {
    std::vector<uint8_t> data(8);
    std::memcpy(data.data(), &v, 8);
    return SetValue(name, REG_QWORD, data);
}

}  // namespace quillet::platform
