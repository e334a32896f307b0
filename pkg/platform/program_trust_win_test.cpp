#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <map>
#include <string>
#include <vector>

#include "pkg/platform/program_trust.h"
#include "pkg/platform/program_trust_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {
namespace {

TEST(ProgramTrust, FindsSystemProgramsOnThePath) {
    auto cmd = FindProgramOnPath("cmd");
    ASSERT_TRUE(cmd.ok()) << cmd.error().Text();
    EXPECT_NE(cmd.value().find("cmd.exe"), std::string::npos);
    EXPECT_FALSE(FindProgramOnPath("no-such-program-here").ok());
}

TEST(ProgramTrust, PrivateDirectoryRoundTrip) {
    auto dir = MakePrivateDirectory("quillet-test");
    ASSERT_TRUE(dir.ok()) << dir.error().Text();
    std::string file = dir.value() + "\\script.txt";
    EXPECT_FALSE(WriteNewFile(file, "select 1;\r\nexit;"));
    EXPECT_TRUE(WriteNewFile(file, "again"));  // never over an existing file
    EXPECT_NE(::GetFileAttributesW(Widen(file).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(RemovePrivateDirectory(dir.value()));
    EXPECT_EQ(::GetFileAttributesW(Widen(dir.value()).c_str()), INVALID_FILE_ATTRIBUTES);
}

// The decision on one object, from the owner and access list the system
// reports: the trusted answer where only administrators, SYSTEM and
// TrustedInstaller may change the object, the untrusted one otherwise.
TEST(ProgramTrust, OwnerAndAccessListDecide) {
    const std::wstring ti = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    struct Case {
        const char* name;
        std::wstring sddl;
        bool fileTrusted, folderTrusted;
    };
    const Case cases[] = {
        {"installed program: administrators and SYSTEM, users read and run",
         L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)", true, true},
        {"owned by SYSTEM", L"O:SYD:P(A;;FA;;;SY)(A;;FR;;;WD)", true, true},
        {"owned by TrustedInstaller", L"O:" + ti + L"D:P(A;;FA;;;" + ti + L")(A;;FRFX;;;BU)", true,
         true},
        {"owned by the users group", L"O:BUD:P(A;;FA;;;BA)(A;;FA;;;SY)", false, false},
        {"everyone has full control", L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;WD)", false, false},
        {"users may write data or add files", L"O:BAD:P(A;;FA;;;BA)(A;;0x2;;;BU)", false, false},
        // On a folder 0x4 adds a sub-folder, which cannot change an existing path.
        {"users may append or add sub-folders", L"O:BAD:P(A;;FA;;;BA)(A;;0x4;;;BU)", false, true},
        // On a file 0x40 is the right to run it; on a folder it deletes entries.
        {"users may run or delete entries", L"O:BAD:P(A;;FA;;;BA)(A;;0x40;;;BU)", true, false},
        {"users may re-permission", L"O:BAD:P(A;;FA;;;BA)(A;;WD;;;BU)", false, false},
        {"users may re-own", L"O:BAD:P(A;;FA;;;BA)(A;;WO;;;BU)", false, false},
        {"users may delete", L"O:BAD:P(A;;FA;;;BA)(A;;SD;;;BU)", false, false},
        {"users hold generic write", L"O:BAD:P(A;;FA;;;BA)(A;;GW;;;BU)", false, false},
        {"everyone's full control only inherited below", L"O:BAD:P(A;;FA;;;BA)(A;OICIIO;FA;;;WD)",
         true, true},
        {"everyone denied", L"O:BAD:P(D;;FA;;;WD)(A;;FA;;;BA)", true, true},
        {"an empty access list: nobody may", L"O:BAD:P", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            c.sddl.c_str(), SDDL_REVISION_1, &sd, nullptr));
        auto file = OnlyTrustedMayChange(sd, false, "file");
        auto folder = OnlyTrustedMayChange(sd, true, "folder");
        ::LocalFree(sd);
        ASSERT_TRUE(file.ok()) << file.error().Text();
        ASSERT_TRUE(folder.ok()) << folder.error().Text();
        EXPECT_EQ(file.value(), c.fileTrusted);
        EXPECT_EQ(folder.value(), c.folderTrusted);
    }
}

// No access list at all (a null one, or none present) lets everyone do
// everything, whoever the owner is.
TEST(ProgramTrust, NoAccessListIsNotTrusted) {
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size));
    for (BOOL present : {TRUE, FALSE}) {
        SCOPED_TRACE(present ? "a null list" : "no list present");
        SECURITY_DESCRIPTOR sd;
        ASSERT_TRUE(::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(::SetSecurityDescriptorOwner(&sd, admins, FALSE));
        ASSERT_TRUE(::SetSecurityDescriptorDacl(&sd, present, nullptr, FALSE));
        for (bool folder : {false, true}) {
            auto trusted = OnlyTrustedMayChange(&sd, folder, "object");
            ASSERT_TRUE(trusted.ok()) << trusted.error().Text();
            EXPECT_FALSE(trusted.value());
        }
    }
}

// The check of a real file with the descriptors of its chain given by the
// test (Wine keeps no access list it is given), directly or as the process's
// source: the file, its folder, the folders above and the drive root, each
// decided from its own owner and access list.
TEST(ProgramTrust, ChainOfDescriptorsDecides) {
    auto dir = MakePrivateDirectory("quillet-test");
    ASSERT_TRUE(dir.ok()) << dir.error().Text();
    const std::string tool = dir.value() + "\\tool.exe";
    ASSERT_FALSE(WriteNewFile(tool, "MZ"));
    // As an installed product has them; the drive root as Windows installs
    // it, where users may add sub-folders, and files only inside new folders.
    const std::map<std::string, std::wstring> installed = {
        {"file", L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)"},
        {"folder", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"},
        {"above", L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"},
        {"root",
         L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;CI;0x4;;;AU)"
         L"(A;CIOIIO;SD;;;AU)"},
    };
    struct Case {
        const char* name;
        std::map<std::string, std::wstring> changed;  // by role; "" cannot be read
        std::string want;
    };
    const Case cases[] = {
        {"installed as products are", {}, "trusted"},
        {"users may add files to the program's folder",
         {{"folder", L"O:BAD:P(A;;FA;;;BA)(A;;0x2;;;BU)"}},
         "untrusted"},
        {"a folder above owned by the users group",
         {{"above", L"O:BUD:P(A;;FA;;;BA)"}},
         "untrusted"},
        {"everyone may delete entries of the drive root",
         {{"root", L"O:SYD:P(A;;FA;;;SY)(A;;0x40;;;WD)"}},
         "untrusted"},
        {"the program writable by everyone",
         {{"file", L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;WD)"}},
         "untrusted"},
        {"a folder above that cannot be read", {{"above", L""}}, "unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        const DescriptorSource source =
            [&](const std::wstring& wide) -> result::Result<UniqueLocalMemory> {
            const std::string path = Narrow(wide);
            asked.push_back(path);
            const char* role = path == tool                         ? "file"
                               : path == dir.value()                ? "folder"
                               : path.size() == 3 && path[1] == ':' ? "root"
                                                                    : "above";
            auto it = c.changed.find(role);
            const std::wstring sddl = it != c.changed.end() ? it->second : installed.at(role);
            if (sddl.empty()) return result::Error("unreadable");
            PSECURITY_DESCRIPTOR sd = nullptr;
            if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                    sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
                return result::Error("set-up failed: the descriptor of " + path);
            return UniqueLocalMemory(sd);
        };
        // The check with the descriptors given, and the process-wide check
        // with its source of descriptors replaced: the same decision.
        for (bool processWide : {false, true}) {
            SCOPED_TRACE(processWide ? "process-wide source" : "descriptors given");
            asked.clear();
            result::Result<bool> trusted = false;
            if (processWide) {
                DescriptorSourceReplaced replaced(source);
                trusted = WritableOnlyByAdministrators(tool);
            } else {
                trusted = WritableOnlyByAdministrators(tool, source);
            }
            const std::string got = !trusted.ok()     ? trusted.error().Text()
                                    : trusted.value() ? "trusted"
                                                      : "untrusted";
            EXPECT_EQ(got, c.want);
            // The walk began at the program; a trusted one was judged up to the root.
            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(asked[0], tool);
            if (c.want == "trusted") {
                ASSERT_GE(asked.size(), 3u);
                EXPECT_EQ(asked[1], dir.value());
                EXPECT_EQ(asked.back().size(), 3u) << asked.back();
            }
        }
        // Once the source is no longer set, the system's descriptors decide.
        const size_t judged = asked.size();
        (void)WritableOnlyByAdministrators(tool);
        EXPECT_EQ(asked.size(), judged);
    }
    EXPECT_FALSE(RemovePrivateDirectory(dir.value()));
}

// A file that everyone may write is never trusted, whatever its folders say.
TEST(ProgramTrust, WorldWritableFileIsNotTrusted) {
    auto dir = MakePrivateDirectory("quillet-test");
    ASSERT_TRUE(dir.ok()) << dir.error().Text();
    std::string file = dir.value() + "\\tool.exe";
    ASSERT_FALSE(WriteNewFile(file, "MZ"));
    auto mine = WritableOnlyByAdministrators(file);
    EXPECT_TRUE(mine.ok()) << mine.error().Text();
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;BA)(A;;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    std::wstring wide = Widen(file);
    DWORD rc =
        ::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, dacl, nullptr);
    ::LocalFree(sd);
    ASSERT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
    auto everyone = WritableOnlyByAdministrators(file);
    ASSERT_TRUE(everyone.ok()) << everyone.error().Text();
    EXPECT_FALSE(everyone.value());
    EXPECT_FALSE(RemovePrivateDirectory(dir.value()));
}

}  // namespace
}  // namespace quillet::platform
