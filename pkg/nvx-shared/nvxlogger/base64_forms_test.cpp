#include "pkg/nvx-shared/nvxlogger/base64_forms.h"

#include <gtest/gtest.h>

#include "pkg/nvx-shared/nvxlogger/secret_texts.h"

namespace quillet::nvxlogger {
namespace {

class Base64FormsTest : public ::testing::Test {
  protected:
    void TearDown() override { SetSecretTexts({}); }
};

// The secret Base64-encoded inside a longer text, at each of the three
// offsets, with and without text after it: the characters that its bits
// alone decide, and those beside them that carry its first and last bits
// (and the padding after them), make one marker; the characters of the
// text around it stay.
TEST_F(Base64FormsTest, EachOffsetHidesTheCharactersThatCarryTheSecret) {
    // "Pw>>?~?~x1" encodes to "+" and "/" at every offset.
    const std::string secret = "Pw>>?~?~x1";
    struct Case {
        const char* what;
        std::string line;
        std::string want;
    };
    const Case cases[] = {
        {"offset 0, padded (admin:)",
         "Authorization: Basic YWRtaW46UHc+Pj9+P354MQ==", "Authorization: Basic YWRtaW46<secret>"},
        {"offset 0, text after it", "cs=YWRtaW46UHc+Pj9+P354MTtFbmNyeXB0PXRydWU= ok",
         "cs=YWRtaW46<secret>tFbmNyeXB0PXRydWU= ok"},
        {"offset 2 (user:)", "Authorization: Basic dXNlcjpQdz4+P34/fngx\r\n",
         "Authorization: Basic dXNlcj<secret>\r\n"},
        {"offset 2, text after it", "x=dXNlcjpQdz4+P34/fngxO0VuY3J5cHQ9dHJ1ZQ==;",
         "x=dXNlcj<secret>O0VuY3J5cHQ9dHJ1ZQ==;"},
        {"offset 1, padded",
         "U2VydmVyPWRiO1Bhc3N3b3JkPVB3Pj4/fj9+eDE=", "U2VydmVyPWRiO1Bhc3N3b3JkP<secret>"},
        {"offset 1, an encoded connection string",
         "cs=\"U2VydmVyPWRiO1Bhc3N3b3JkPVB3Pj4/fj9+eDE7RW5jcnlwdD10cnVl\"",
         "cs=\"U2VydmVyPWRiO1Bhc3N3b3JkP<secret>7RW5jcnlwdD10cnVl\""},
        // At offset 0 no character before the form carries its bits.
        {"offset 0 takes none before it", "[Vl4UHc+Pj9+P354MQ]", "[Vl4<secret>]"},
        // The form alone, with no Base64 character beside it to take.
        {"no neighbours", "[B3Pj4/fj9+eD]", "[<secret>]"},
        // As a JSON writer escapes "/" and .NET's "+", as a URL escapes all three.
        {"JSON's \\/", "{\"h\":\"Basic dXNlcjpQdz4+P34\\/fngx\"}",
         "{\"h\":\"Basic dXNlcj<secret>\"}"},
        {".NET's \\u002B", "{\"h\":\"Basic YWRtaW46UHc\\u002BPj9\\u002BP354MQ==\"}",
         "{\"h\":\"Basic YWRtaW46<secret>\"}"},
        {"a URL's %2B and %3D", "?a=YWRtaW46UHc%2BPj9%2BP354MQ%3D%3D&b=1",
         "?a=YWRtaW46<secret>&b=1"},
        {"the URL-safe alphabet", "token=dXNlcjpQdz4-P34_fngx&x=1", "token=dXNlcj<secret>&x=1"},
        {"the partial characters escaped",
         "{\"h\":\"U2VydmVyPWRiO1Bhc3N3b3JkP\\u0056B3Pj4\\/fj9+eDE\\u003d\"}",
         "{\"h\":\"U2VydmVyPWRiO1Bhc3N3b3JkP<secret>\"}"},
    };
    SetSecretTexts({secret});
    for (const Case& c : cases) EXPECT_EQ(MaskedSecretTexts(c.line), c.want) << c.what;
}

// No form is shorter than four characters: a secret of three bytes has one
// (at offset 0), one of two none, and the short forms of the other offsets
// mask nothing.
TEST_F(Base64FormsTest, ShortFormsAreNotSearched) {
    struct Case {
        std::string secret;
        size_t forms;
        std::string line;
        std::string want;
    };
    const Case cases[] = {
        {"k3y", 1, "v=azN5 w=AGszeQ== x=AABrM3k=", "v=<secret> w=AGszeQ== x=AABrM3k="},
        {"k3", 0, "v=azM= w=AGsz", "v=azM= w=AGsz"},
        {"k3y!", 3, "a=azN5IQ== b=AGszeSE= c=AABrM3kh", "a=<secret> b=A<secret> c=AA<secret>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Forms({c.secret}).Texts().size(), c.forms) << c.secret;
        SetSecretTexts({c.secret});
        EXPECT_EQ(MaskedSecretTexts(c.line), c.want) << c.secret;
    }
}

}  // namespace
}  // namespace quillet::nvxlogger
