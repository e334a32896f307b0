#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/program_trust.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

using LocalMemory = UniqueLocalMemory;

struct TaskMemFreer {
    void operator()(wchar_t* p) const { ::CoTaskMemFree(p); }
};

using FindHandle = UniqueFindHandle;

result::Error LastError(const std::string& what) {
    return result::Error(what + ": " + SystemErrorText(::GetLastError()));
}

constexpr wchar_t kTrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

bool TrustedSid(PSID sid) {
    if (sid == nullptr || !::IsValidSid(sid)) return false;
    if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
        ::IsWellKnownSid(sid, WinLocalSystemSid))
        return true;
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return false;
    LocalMemory owned(text);
    return std::wstring_view(text) == kTrustedInstaller;
}

// The rights that let someone change what the path leads to.
constexpr DWORD kFileWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER |
                             GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kFolderWrite = FILE_ADD_FILE | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                               WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether only trusted accounts hold the given rights on one object.
result::Result<bool> OnlyTrustedHold(const std::wstring& path, DWORD rights) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD rc = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                       OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       &owner, nullptr, &dacl, nullptr, &sd);
    if (rc != ERROR_SUCCESS)
        return result::Error("access list of " + Narrow(path) + ": " + SystemErrorText(rc));
    LocalMemory owned(sd);
    // The owner may always rewrite the access list.
    if (!TrustedSid(owner)) return false;
    if (dacl == nullptr) return false;  // no list: everyone has every right
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!::GetAce(dacl, i, &raw)) return LastError("access entry of " + Narrow(path));
        auto* header = static_cast<ACE_HEADER*>(raw);
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_OBJECT_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
            header->AceType == SYSTEM_AUDIT_ACE_TYPE || header->AceType == SYSTEM_ALARM_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
            header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            return false;  // a kind of entry not understood here
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        if ((ace->Mask & rights) == 0) continue;
        if (!TrustedSid(reinterpret_cast<PSID>(&ace->SidStart))) return false;
    }
    return true;
}

}  // namespace

result::Result<bool> WritableOnlyByAdministrators(std::string_view path) {
    std::wstring wide = Widen(path);
    DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return LastError("full path of " + std::string(path));
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return LastError("full path of " + std::string(path));
    full.resize(n);
    DWORD attrs = ::GetFileAttributesW(full.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return LastError(Narrow(full));
    bool folder = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::wstring current = full;
    while (!current.empty()) {
        auto ok = OnlyTrustedHold(current, folder ? kFolderWrite : kFileWrite);
        if (!ok.ok() || !ok.value()) return ok;
        size_t cut = current.find_last_of(L"\\/");
        if (cut == std::wstring::npos) break;
        // "C:\dir" -> "C:\", and the root ends the walk.
        std::wstring parent = current.substr(0, cut);
        if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
        if (parent == current || parent.empty()) break;
        current = parent;
        folder = true;
    }
    return true;
}

result::Result<std::string> FindProgramOnPath(std::string_view name) {
    DWORD n = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (n == 0) return result::Error("no PATH to find " + std::string(name) + " in");
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(L"PATH", value.data(), n);
    value.resize(n < value.size() ? n : 0);
    std::wstring file = Widen(name) + L".exe";
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(L';', start);
        if (end == std::wstring::npos) end = value.size();
        std::wstring dir = value.substr(start, end - start);
        start = end + 1;
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"')
            dir = dir.substr(1, dir.size() - 2);
        // Only absolute directories: a relative one depends on where the agent runs.
        bool absolute = dir.size() >= 3 && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/');
        if (!absolute) continue;
        if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
        std::wstring candidate = dir + file;
        DWORD attrs = ::GetFileAttributesW(candidate.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY))
            return Narrow(candidate);
    }
    return result::Error("no " + Narrow(file) + " on the PATH");
}

result::Result<std::string> MakePrivateDirectory(std::string_view prefix) {
    wchar_t* base = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &base)))
        return result::Error("no program-data folder");
    std::unique_ptr<wchar_t, TaskMemFreer> ownedBase(base);
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &sd, nullptr))
        return LastError("private access list");
    LocalMemory ownedSd(sd);
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = gofmt::Sprintf(
            "%s-%d-%d-%d", std::string(prefix), static_cast<int64_t>(::GetCurrentProcessId()),
            static_cast<int64_t>(::GetTickCount64() % 1000000), attempt);
        std::wstring dir = std::wstring(base) + L"\\" + Widen(name);
        if (::CreateDirectoryW(dir.c_str(), &sa)) return Narrow(dir);
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return LastError("directory " + Narrow(dir));
    }
    return result::Error("no new private directory could be made");
}

result::Error WriteNewFile(const std::string& path, std::string_view bytes) {
    UniqueHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LastError("file " + path);
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file.Get(), bytes.data(), chunk, &written, nullptr) || written == 0)
            return LastError("writing " + path);
        bytes.remove_prefix(written);
    }
    return {};
}

result::Error RemovePrivateDirectory(const std::string& path) {
    std::wstring dir = Widen(path);
    WIN32_FIND_DATAW data;
    FindHandle find(::FindFirstFileW((dir + L"\\*").c_str(), &data));
    if (find.Get() != INVALID_HANDLE_VALUE) {
        do {
            std::wstring_view name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            ::DeleteFileW((dir + L"\\" + data.cFileName).c_str());
        } while (::FindNextFileW(find.Get(), &data));
    }
    if (!::RemoveDirectoryW(dir.c_str())) return LastError("removing " + path);
    return {};
}

}  // namespace quillet::platform
