/*
 * The Windows side of private directories, built on the current user's SID read from the process
 * token. CreatePrivateDirectory puts that SID into an SDDL descriptor and creates the directory
 * with it. CheckTrustedOwner reads a path's owner SID and compares its text with the current
 * user's SID and two fixed well-known SIDs. The SID is fetched anew on every call; nothing is
 * cached.
 */
#include <windows.h>
// Security descriptors and the names of well-known accounts.
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "pkg/platform/handle_win.h"
#include "pkg/platform/private_dir.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

// The current user's SID as text ("S-1-5-21-...").
result::Result<std::wstring> CurrentUserSid() {
    UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) {
        return result::Error("OpenProcessToken: " + SystemErrorText(::GetLastError()));
    }
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> buf(new char[size ? size : 1]);
    if (!::GetTokenInformation(token.Get(), TokenUser, buf.get(), size, &size)) {
        return result::Error("GetTokenInformation: " + SystemErrorText(::GetLastError()));
    }
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.get())->User.Sid, &text)) {
        return result::Error("ConvertSidToStringSid: " + SystemErrorText(::GetLastError()));
    }
    // The guard frees the system-allocated text when the function returns, after the wstring copy
    // has been made.
    UniqueLocalMemory own(text);
    return std::wstring(text);
}

}  // namespace

result::Error CreatePrivateDirectory(const std::string& path) {
    auto sid = CurrentUserSid();
    if (!sid.ok()) return sid.error();
    // A protected DACL ("P"), so nothing is inherited from the parent. It holds three allow
    // entries with full file access ("FA") that files and subfolders inherit ("OICI"): the current
    // user, built-in Administrators ("BA") and SYSTEM ("SY").
    std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid.value() + L")(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                                nullptr)) {
        return result::Error("security descriptor: " + SystemErrorText(::GetLastError()));
    }
    UniqueLocalMemory own(sd);
    // The descriptor applies to the new directory; the handle-inheritance flag is irrelevant here,
    // as no handle is kept.
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    if (::CreateDirectoryW(Widen(path).c_str(), &sa)) return {};
    DWORD err = ::GetLastError();
    // An existing directory is accepted as it is; its access list is not touched.
    if (err == ERROR_ALREADY_EXISTS) return {};
    return result::Error("create directory " + path + ": " + SystemErrorText(err));
}

result::Error CheckTrustedOwner(const std::string& path) {
    std::wstring wide = Widen(path);
    // Only a missing file or path counts as absent; any other attribute error falls through to the
    // owner query, which reports its own failure.
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD rc = ::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                       &owner, nullptr, nullptr, nullptr, &sd);
    if (rc != ERROR_SUCCESS) {
        return result::Error("owner of " + path + ": " + SystemErrorText(rc));
    }
    UniqueLocalMemory own(sd);
    // A descriptor that names no owner passes.
    if (!owner) return {};
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(owner, &text)) {
        return result::Error("owner of " + path + ": " + SystemErrorText(::GetLastError()));
    }
    UniqueLocalMemory ownText(text);
    std::wstring ownerSid(text);
    // If the current user's SID cannot be read, only the two fixed SIDs can match.
    auto me = CurrentUserSid();
    if (ownerSid == L"S-1-5-32-544" || ownerSid == L"S-1-5-18" ||
        (me.ok() && ownerSid == me.value())) {
        return {};
    }
    return result::Error(path + " belongs to another user (" + Narrow(ownerSid) + "); refused");
}

}  // namespace quillet::platform
