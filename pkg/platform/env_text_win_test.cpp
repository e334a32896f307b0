#include "pkg/platform/env_text.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace quillet::platform {
namespace {

TEST(ExpandEnvironmentText, SetNamesExpandOthersStay) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILLET_TEST_ROOT", L"D:\\web sites"));
    EXPECT_EQ(ExpandEnvironmentText("%QUILLET_TEST_ROOT%\\shop").value(), "D:\\web sites\\shop");
    EXPECT_EQ(ExpandEnvironmentText("%QUILLET_TEST_UNSET%\\x").value(), "%QUILLET_TEST_UNSET%\\x");
    EXPECT_EQ(ExpandEnvironmentText("C:\\plain").value(), "C:\\plain");
    EXPECT_EQ(ExpandEnvironmentText("").value(), "");
    auto drive = ExpandEnvironmentText("%SystemDrive%\\inetpub");
    ASSERT_TRUE(drive.ok());
    EXPECT_EQ(drive.value().find('%'), std::string::npos) << drive.value();
    EXPECT_FALSE(ExpandEnvironmentText(std::string(40000, 'a')).ok());
    const std::wstring half(20000, L'a');
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILLET_TEST_HALF", half.c_str()));
    EXPECT_FALSE(ExpandEnvironmentText("%QUILLET_TEST_HALF%%QUILLET_TEST_HALF%").ok());
}

TEST(EnvironmentVariable, SetNamesInAnyCase) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILLET_TEST_VAR", L"D:/web \u00e9t\u00e9"));
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_VAR"), "D:/web \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(EnvironmentVariable("quillet_test_var"), "D:/web \xc3\xa9t\xc3\xa9");
    const std::wstring big(20000, L'a');
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILLET_TEST_VAR", big.c_str()));
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_VAR"), std::string(20000, 'a'));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILLET_TEST_VAR", L""));
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_VAR"), "");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILLET_TEST_VAR", nullptr));
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_VAR"), std::nullopt);
    // Not names: the per-drive folders that cmd keeps as "=C:", and nothing.
    EXPECT_EQ(EnvironmentVariable("=C:"), std::nullopt);
    EXPECT_EQ(EnvironmentVariable(""), std::nullopt);
}

// A name that holds "=" or a NUL is no name, even when the environment holds
// an entry that begins with it: "A=B" is not the variable A set to "B=x", and
// "A\0x" is not A.
TEST(EnvironmentVariable, NamesThatCannotBeOne) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILLET_TEST_EQ", L"B=x"));
    ASSERT_EQ(EnvironmentVariable("QUILLET_TEST_EQ"), "B=x") << "set-up";
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_EQ=B"), std::nullopt);
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_EQ="), std::nullopt);
    EXPECT_EQ(EnvironmentVariable(std::string("QUILLET_TEST_EQ\0x", 17)), std::nullopt);
    EXPECT_EQ(EnvironmentVariable("="), std::nullopt);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILLET_TEST_EQ", nullptr));
}

// A variable set to an empty value is set: it reads as an empty text, and
// one never set as nothing, whatever error an earlier call of the thread left.
TEST(EnvironmentVariable, EmptyIsSetWhateverErrorCameBefore) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILLET_TEST_EMPTY", L""));
    for (DWORD before :
         {DWORD{ERROR_SUCCESS}, DWORD{ERROR_ENVVAR_NOT_FOUND}, DWORD{ERROR_MORE_DATA}}) {
        ::SetLastError(before);
        EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_EMPTY"), "") << before;
        ::SetLastError(before);
        EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_NEVER_SET"), std::nullopt) << before;
    }
}

}  // namespace
}  // namespace quillet::platform
