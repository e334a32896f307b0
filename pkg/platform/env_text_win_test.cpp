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

}  // namespace
}  // namespace quillet::platform
