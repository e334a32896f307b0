// Test tool: gives stand-in programs the access lists of an installed product
// program, so that the agent's own check decides about them as it would on a
// real machine.
//
//   quillet_trust protect FILE...  the file and every folder above it, up to
//                                  the drive root: owner Administrators, a
//                                  protected list of Administrators and SYSTEM
//                                  (full control) and Users (read and run)
//   quillet_trust check FILE...    the agent's check on each file: prints
//                                  "trusted PATH" or "untrusted PATH: why",
//                                  with the owner and list that the file reports
//
// Exit code: 0 when every step succeeded and every checked file is trusted,
// 1 when a checked file is not trusted, 2 on an error or bad arguments.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

#include "pkg/platform/handle_win.h"
#include "pkg/platform/program_trust.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace {

using quillet::platform::Narrow;
using quillet::platform::UniqueLocalMemory;
using quillet::platform::Widen;

constexpr wchar_t kFileList[] = L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)";
constexpr wchar_t kFolderList[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

bool Protect(const std::wstring& path, bool folder) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(folder ? kFolderList : kFileList,
                                                                SDDL_REVISION_1, &sd, nullptr)) {
        std::fprintf(stderr, "access list: %s\n",
                     quillet::platform::SystemErrorText(::GetLastError()).c_str());
        return false;
    }
    const UniqueLocalMemory own(sd);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    ::GetSecurityDescriptorOwner(sd, &owner, &defaulted);
    std::wstring name = path;
    DWORD rc = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                       OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                           PROTECTED_DACL_SECURITY_INFORMATION,
                                       owner, nullptr, dacl, nullptr);
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", Narrow(path).c_str(),
                     quillet::platform::SystemErrorText(rc).c_str());
        return false;
    }
    return true;
}

// The file, then each folder above it up to the drive root.
bool ProtectUp(const std::wstring& given) {
    wchar_t full[MAX_PATH * 4];
    DWORD n = ::GetFullPathNameW(given.c_str(), MAX_PATH * 4, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 4) {
        std::fprintf(stderr, "%s: no full path\n", Narrow(given).c_str());
        return false;
    }
    std::wstring current(full, n);
    DWORD attrs = ::GetFileAttributesW(current.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "%s: not found\n", Narrow(current).c_str());
        return false;
    }
    bool folder = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    for (;;) {
        if (!Protect(current, folder)) return false;
        size_t cut = current.find_last_of(L"\\/");
        if (cut == std::wstring::npos) return true;
        std::wstring parent = current.substr(0, cut);
        if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
        if (parent == current || parent.empty()) return true;
        current = parent;
        folder = true;
    }
}

// The owner and access list the system reports for the path, as SDDL.
std::string Describe(const std::string& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    constexpr SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::wstring name = Widen(path);
    DWORD rc = ::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, what, nullptr, nullptr,
                                       nullptr, nullptr, &sd);
    if (rc != ERROR_SUCCESS) return quillet::platform::SystemErrorText(rc);
    const UniqueLocalMemory own(sd);
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, what, &text,
                                                                nullptr))
        return "?";
    const UniqueLocalMemory ownText(text);
    return Narrow(text);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quillet_trust protect|check FILE...\n");
        return 2;
    }
    std::wstring verb = argv[1];
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        if (verb == L"protect") {
            if (!ProtectUp(argv[i])) status = 2;
        } else if (verb == L"check") {
            std::string path = Narrow(argv[i]);
            auto trusted = quillet::platform::WritableOnlyByAdministrators(path);
            if (!trusted.ok()) {
                std::printf("untrusted %s: %s\n", path.c_str(), trusted.error().Text().c_str());
                if (status == 0) status = 1;
            } else if (!trusted.value()) {
                std::printf("untrusted %s: others may change it or a folder above it (%s)\n",
                            path.c_str(), Describe(path).c_str());
                if (status == 0) status = 1;
            } else {
                std::printf("trusted %s\n", path.c_str());
            }
        } else {
            std::fprintf(stderr, "unknown verb\n");
            return 2;
        }
    }
    return status;
}
