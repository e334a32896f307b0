/*
 * Exercises RegistryKey against real keys under HKEY_CURRENT_USER, in a test key named per
 * process. Each test removes that key and then checks that it is gone.
 */
#include "pkg/platform/registry_win.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::platform {
namespace {

class RegistryKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps concurrent runs of the test binary from sharing one key.
        path_ = gofmt::Sprintf("Software\\QuilletPlatformTest-%d",
                               static_cast<unsigned>(::GetCurrentProcessId()));
        (void)RegistryKey::DeleteTree(HKEY_CURRENT_USER, path_);  // a leftover, usually none
    }
    void TearDown() override {
        // A nil Error tests false, so this asserts that the deletion succeeded.
        EXPECT_FALSE(RegistryKey::DeleteTree(HKEY_CURRENT_USER, path_));
        LONG code = 0;
        EXPECT_FALSE(
            RegistryKey::Open(HKEY_CURRENT_USER, path_, KEY_READ, RegistryView::Native, &code)
                .ok());
        // The reopen must fail with exactly not-found, which shows the tree is gone and was not
        // merely refused.
        EXPECT_EQ(code, ERROR_FILE_NOT_FOUND);
    }
    std::string path_;
};

TEST_F(RegistryKeyTest, WritesAndReadsNamesAndValues) {
    // Creating the nested key also creates the test key above it, which TearDown removes as one
    // tree.
    auto key = RegistryKey::Create(HKEY_CURRENT_USER, path_ + "\\Sub Key");
    ASSERT_TRUE(key.ok()) << key.error().Text();
    ASSERT_FALSE(key->SetString("Text", "Grüße"));
    ASSERT_FALSE(key->SetDword("Number", 0xFFFFFFFFu));
    ASSERT_FALSE(key->SetValue("Bytes", REG_BINARY, {1, 2, 3}));
    ASSERT_TRUE(RegistryKey::Create(HKEY_CURRENT_USER, path_ + "\\Other").ok());

    auto parent = RegistryKey::Open(HKEY_CURRENT_USER, path_, KEY_READ);
    ASSERT_TRUE(parent.ok()) << parent.error().Text();
    auto subs = parent->SubKeyNames();
    ASSERT_TRUE(subs.ok());
    std::vector<std::string> names = subs.value();
    std::sort(names.begin(), names.end());
    // The test does not rely on enumeration order: the names are sorted before they are compared.
    EXPECT_EQ(names, (std::vector<std::string>{"Other", "Sub Key"}));

    auto sub = RegistryKey::Open(HKEY_CURRENT_USER, path_ + "\\Sub Key", KEY_QUERY_VALUE);
    ASSERT_TRUE(sub.ok());
    auto vals = sub->ValueNames();
    ASSERT_TRUE(vals.ok());
    EXPECT_EQ(vals->size(), 3u);
    auto text = sub->Value("Text");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(text->data.size(), 12u);  // five UTF-16 units and the terminator
    auto bytes = sub->Value("Bytes");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->data, (std::vector<uint8_t>{1, 2, 3}));
    // A missing value fails at the size query in Value.
    EXPECT_FALSE(sub->Value("Missing").ok());
}

TEST_F(RegistryKeyTest, AMissingKeyGivesTheNotFoundText) {
    LONG code = 0;
    auto key = RegistryKey::Open(HKEY_CURRENT_USER, path_ + "\\Nope", KEY_READ,
                                 RegistryView::Native, &code);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(code, ERROR_FILE_NOT_FOUND);
    // The text is the system's message, so this expects the English wording.
    EXPECT_EQ(key.error().Text(), "The system cannot find the file specified.");
}

}  // namespace
}  // namespace quillet::platform
