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

}  // namespace
}  // namespace quillet::platform
