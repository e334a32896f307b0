/*
 * Implements the Windows side of the program check. For each object from a file up to its drive
 * root, it reads the owner and access list, from the system or from a process-wide source guarded
 * by a mutex. An object passes only when no account except Administrators, SYSTEM and
 * TrustedInstaller holds a right that changes what the path leads to. The file also finds a
 * program through the shared PATH candidate list, and makes, fills and removes a program-data
 * directory whose protected access list admits only Administrators and SYSTEM.
 */
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <mutex>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/platform/env_text.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/program_search.h"
#include "pkg/platform/program_trust.h"
#include "pkg/platform/program_trust_walk.h"
#include "pkg/platform/program_trust_win.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

using LocalMemory = UniqueLocalMemory;

// A text that the shell allocated with CoTaskMemAlloc for the caller.
struct TaskMemoryTraits {
    using Type = wchar_t*;
    static Type None() { return nullptr; }
    static bool Valid(Type p) { return p != nullptr; }
    static void Close(Type p) { ::CoTaskMemFree(p); }
};
using TaskMemory = UniqueAny<TaskMemoryTraits>;

using FindHandle = UniqueFindHandle;

// This must run right after the failing call, before another call can change the thread's last
// error.
result::Error LastError(const std::string& what) {
    return result::Error(what + ": " + SystemErrorText(::GetLastError()));
}

constexpr wchar_t kTrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// A null or invalid SID is never trusted. Administrators and SYSTEM match as well-known SIDs and
// TrustedInstaller by its string form; a failed conversion counts as untrusted, not as an error.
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
// On files and folders the same bits mean different rights. 0x4 appends to a file but only adds a
// sub-folder to a folder, and 0x40 runs a file but deletes a folder's entries, so the masks
// differ.
constexpr DWORD kFolderWrite = FILE_ADD_FILE | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                               WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The owner and access list the system reports for one object.
result::Result<LocalMemory> SystemDescriptor(const std::wstring& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD rc = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                       OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, nullptr, nullptr, &sd);
    if (rc != ERROR_SUCCESS)
        return result::Error("access list of " + Narrow(path) + ": " + SystemErrorText(rc));
    return LocalMemory(sd);
}

// CurrentDescriptorSource hands out a copy of the function under this lock. A replacement made
// during a check therefore does not affect a walk already running.
std::mutex sourceMutex;
DescriptorSource replacedSource;  // empty: the system's

DescriptorSource CurrentDescriptorSource() {
    std::lock_guard<std::mutex> lock(sourceMutex);
    if (replacedSource) return replacedSource;
    return SystemDescriptor;
}

}  // namespace

// Passing an empty function restores the system's descriptors.
void SetDescriptorSource(DescriptorSource source) {
    std::lock_guard<std::mutex> lock(sourceMutex);
    replacedSource = std::move(source);
}

result::Result<bool> OnlyTrustedMayChange(PSECURITY_DESCRIPTOR sd, bool folder,
                                          const std::string& what) {
    const DWORD rights = folder ? kFolderWrite : kFileWrite;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(sd, &owner, &defaulted)) return LastError("owner of " + what);
    // The owner may always rewrite the access list.
    if (!TrustedSid(owner)) return false;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted))
        return LastError("access list of " + what);
    // A null list grants everyone every right, and an absent one is treated the same, so both are
    // untrusted whatever the owner.
    if (!present || dacl == nullptr) return false;  // no list: everyone has every right
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!::GetAce(dacl, i, &raw)) return LastError("access entry of " + what);
        auto* header = static_cast<ACE_HEADER*>(raw);
        // Inherit-only entries apply only to children, and each child is judged on its own list.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        // Deny entries are skipped, not credited, so a right granted to an untrusted account still
        // fails even if denied elsewhere. Audit and alarm entries grant nothing.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_OBJECT_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
            header->AceType == SYSTEM_AUDIT_ACE_TYPE || header->AceType == SYSTEM_ALARM_ACE_TYPE)
            continue;
        // Any other entry type, such as an object-specific allow, makes the object untrusted
        // rather than being parsed.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
            header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            return false;  // a kind of entry not understood here
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        // Example: a users entry with mask 0x4 meets FILE_APPEND_DATA on a file and fails there;
        // on a folder it misses kFolderWrite and is skipped.
        if ((ace->Mask & rights) == 0) continue;
        // The callback allow type shares this layout up to SidStart, so the same cast reads both.
        if (!TrustedSid(reinterpret_cast<PSID>(&ace->SidStart))) return false;
    }
    return true;
}

result::Result<bool> WritableOnlyByAdministrators(std::string_view path) {
    // The source is taken once, at the call, and used for the whole walk.
    return WritableOnlyByAdministrators(path, CurrentDescriptorSource());
}

result::Result<bool> WritableOnlyByAdministrators(std::string_view path,
                                                  const DescriptorSource& descriptor) {
    std::wstring wide = Widen(path);
    // Resolves a relative path against the current directory. The first call returns the size
    // including the null and the second the length without it, so a result not below the buffer
    // size means the path changed between calls.
    DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return LastError("full path of " + std::string(path));
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return LastError("full path of " + std::string(path));
    full.resize(n);
    // The object must exist. Its kind decides whether it is judged with file or folder rights; its
    // parents are always judged as folders.
    DWORD attrs = ::GetFileAttributesW(full.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return LastError(Narrow(full));
    bool folder = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return TrustedUpToRoot(
        Narrow(full), folder,
        [&descriptor](const std::string& object, bool isFolder) -> result::Result<bool> {
            auto sd = descriptor(Widen(object));
            if (!sd.ok()) return sd.error();
            return OnlyTrustedMayChange(sd.value().Get(), isFolder, object);
        });
}

result::Result<std::string> FindProgramOnPath(std::string_view name) {
    // An unset or empty PATH is an error. An unset PATHEXT becomes empty, which makes the
    // candidate list use cmd's default extensions.
    const std::string path = EnvironmentVariable("PATH").value_or("");
    if (path.empty()) return result::Error("no PATH to find " + std::string(name) + " in");
    for (const std::string& candidate :
         ProgramSearchCandidates(name, path, EnvironmentVariable("PATHEXT").value_or(""))) {
        // Candidates arrive in cmd's order, so the first existing non-directory wins; a directory
        // named like a candidate is passed over.
        DWORD attrs = ::GetFileAttributesW(Widen(candidate).c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY))
            return candidate;
    }
    return result::Error("no " + std::string(name) + " on the PATH");
}

result::Result<std::string> MakePrivateDirectory(std::string_view prefix) {
    wchar_t* base = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &base)))
        return result::Error("no program-data folder");
    TaskMemory ownedBase(base);
    PSECURITY_DESCRIPTOR sd = nullptr;
    // A protected list (P) granting full access to Administrators (BA) and SYSTEM (SY), inherited
    // by files and sub-folders (OICI). Nothing from ProgramData's own list applies.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &sd, nullptr))
        return LastError("private access list");
    LocalMemory ownedSd(sd);
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
    // Names are prefix-pid-ticks-attempt, e.g. quillet-test-4120-123456-0. Because CreateDiroryW
    // fails on an existing name, only a directory this call created, carrying the list above, is
    // ever returned.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = gofmt::Sprintf(
            "%s-%d-%d-%d", std::string(prefix), static_cast<int64_t>(::GetCurrentProcessId()),
            static_cast<int64_t>(::GetTickCount64() % 1000000), attempt);
        std::wstring dir = std::wstring(base) + L"\\" + Widen(name);
        if (::CreateDirectoryW(dir.c_str(), &sa)) return Narrow(dir);
        // Any failure other than a name clash ends the attempts at once.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return LastError("directory " + Narrow(dir));
    }
    return result::Error("no new private directory could be made");
}

result::Error WriteNewFile(const std::string& path, std::string_view bytes) {
    // CREATE_NEW fails on an existing file, and share mode 0 keeps others from opening it while it
    // is written.
    UniqueHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LastError("file " + path);
    while (!bytes.empty()) {
        // Chunks of at most 64 KiB always fit a DWORD. A write reporting zero bytes counts as a
        // failure, so the loop cannot spin.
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
    // If the search fails, for instance because the directory is already gone, the code goes
    // straight to the removal, whose error is then returned.
    FindHandle find(::FindFirstFileW((dir + L"\\*").c_str(), &data));
    if (find.Get() != INVALID_HANDLE_VALUE) {
        do {
            std::wstring_view name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            // Sub-directories are left in place, and a file that cannot be deleted is not reported
            // here. Either makes RemoveDirectoryW fail, and that failure is returned.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            ::DeleteFileW((dir + L"\\" + data.cFileName).c_str());
        } while (::FindNextFileW(find.Get(), &data));
    }
    if (!::RemoveDirectoryW(dir.c_str())) return LastError("removing " + path);
    return {};
}

}  // namespace quillet::platform
