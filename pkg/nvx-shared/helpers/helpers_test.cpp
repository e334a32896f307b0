/*
 * Tests that GetAESData encrypts under the log key and that only the exact test access value in
 * NVX_TEST turns encryption off. SetTest changes the process environment, so each test sets the
 * switch it needs first.
 */
#include "pkg/nvx-shared/helpers/helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "pkg/nvx-shared/helpers/build_secrets.h"
#include "pkg/platform/crypto.h"

namespace quillet::helpers {
namespace {

// The test switch set to value, or unset for an empty one.
void SetTest(const std::string& value) {
#ifdef _WIN32
    ASSERT_EQ(_putenv_s("NVX_TEST", value.c_str()), 0) << "set-up: NVX_TEST not set";
#else
    // An empty value unsets the variable rather than setting it to "", so no comparison in
    // GetAESData sees an empty switch.
    const int rc = value.empty() ? unsetenv("NVX_TEST") : setenv("NVX_TEST", value.c_str(), 1);
    ASSERT_EQ(rc, 0) << "set-up: NVX_TEST not set";
#endif
}

TEST(GetAESData, HidesTextUnderTheLogKey) {
    ASSERT_NO_FATAL_FAILURE(SetTest(""));
    std::string a = GetAESData("select 1"), b = GetAESData("select 1");
    EXPECT_NE(a, b);
    std::string raw;
    ASSERT_TRUE(platform::crypto::Base64Decode(a, &raw));
    // CFB keeps the text's length: a 16-byte IV plus the 8 bytes of "select 1".
    ASSERT_EQ(raw.size(), 16u + 8u);
    auto aes = platform::crypto::Aes256::Create(LogTextKey());
    auto plain = platform::crypto::AesCfbDecrypt(aes.value(), raw.substr(0, 16), raw.substr(16));
    EXPECT_EQ(plain.value(), "select 1");
    // The empty text still carries its 16-byte IV, which is 24 Base64 characters.
    EXPECT_EQ(GetAESData("").size(), 24u);
    EXPECT_EQ(LogTextKey().size(), 32u);
    EXPECT_EQ(ConfigurationKey().size(), 32u);
    EXPECT_EQ(AgentToken().size(), 15u);
}

TEST(GetAESData, TestSwitch) {
    ASSERT_NO_FATAL_FAILURE(SetTest(TestAccessValue()));
    EXPECT_EQ(GetAESData("select 1"), "select 1");
    std::string wrong = TestAccessValue();
    // Changes exactly one character, so a value that differs in one place must not turn the switch
    // on.
    wrong[5] = wrong[5] == '0' ? '1' : '0';
    ASSERT_NO_FATAL_FAILURE(SetTest(wrong));
    EXPECT_NE(GetAESData("select 1"), "select 1");
    // A longer value that begins with the right one must not pass either.
    ASSERT_NO_FATAL_FAILURE(SetTest(TestAccessValue() + "0"));
    EXPECT_NE(GetAESData("select 1"), "select 1");
    ASSERT_NO_FATAL_FAILURE(SetTest(""));
}

}  // namespace
}  // namespace quillet::helpers
