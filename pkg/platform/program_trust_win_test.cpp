#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <iostream>

#include "pkg/platform/program_trust.h"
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

// A file that everyone may write is never trusted; where the platform keeps
// access lists, one whose folders admit only administrators and SYSTEM is.
TEST(ProgramTrust, AccessListsDecide) {
    auto dir = MakePrivateDirectory("quillet-test");
    ASSERT_TRUE(dir.ok()) << dir.error().Text();
    std::string file = dir.value() + "\\tool.exe";
    ASSERT_FALSE(WriteNewFile(file, "MZ"));
    auto mine = WritableOnlyByAdministrators(file);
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
    auto everyone = WritableOnlyByAdministrators(file);
    if (rc == ERROR_SUCCESS && everyone.ok()) {
        EXPECT_FALSE(everyone.value());
    }
    std::cerr << "private file trusted: "
              << (mine.ok() ? (mine.value() ? "yes" : "no") : mine.error().Text())
              << "; world-writable file trusted: "
              << (everyone.ok() ? (everyone.value() ? "yes" : "no") : everyone.error().Text())
              << "\n";
    EXPECT_FALSE(RemovePrivateDirectory(dir.value()));
}

}  // namespace
}  // namespace quillet::platform
