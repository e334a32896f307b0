#include <stdlib.h>

#include <gtest/gtest.h>

#include "pkg/platform/env_text.h"

namespace quillet::platform {
namespace {

TEST(EnvironmentVariable, SetEmptyAndUnset) {
    ASSERT_EQ(::setenv("QUILLET_TEST_VAR", "/srv/web \xc3\xa9t\xc3\xa9", 1), 0);
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_VAR"), "/srv/web \xc3\xa9t\xc3\xa9");
    ASSERT_EQ(::setenv("QUILLET_TEST_VAR", "", 1), 0);
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_VAR"), "");
    ASSERT_EQ(::unsetenv("QUILLET_TEST_VAR"), 0);
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_VAR"), std::nullopt);
    EXPECT_EQ(EnvironmentVariable("A=B"), std::nullopt);
    EXPECT_EQ(EnvironmentVariable(""), std::nullopt);
}

// A name that holds "=" or a NUL is no name, even when the environment holds
// an entry that begins with it: "A=B" is not the variable A set to "B=x", and
// "A\0x" is not A.
TEST(EnvironmentVariable, NamesThatCannotBeOne) {
    ASSERT_EQ(::setenv("QUILLET_TEST_EQ", "B=x", 1), 0);
    ASSERT_EQ(EnvironmentVariable("QUILLET_TEST_EQ"), "B=x") << "set-up";
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_EQ=B"), std::nullopt);
    EXPECT_EQ(EnvironmentVariable("QUILLET_TEST_EQ="), std::nullopt);
    EXPECT_EQ(EnvironmentVariable(std::string("QUILLET_TEST_EQ\0x", 17)), std::nullopt);
    EXPECT_EQ(EnvironmentVariable("="), std::nullopt);
    ASSERT_EQ(::unsetenv("QUILLET_TEST_EQ"), 0);
}

}  // namespace
}  // namespace quillet::platform
