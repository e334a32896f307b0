#include "pkg/nvx-shared/result/result.h"

#include <gtest/gtest.h>

namespace quillet::result {
namespace {

// A failure keeps its kind through the steps that rewrite its text; a nil
// error has none, whatever is asked of it.
TEST(ErrorTest, KindSurvivesWrappingAndNilHasNone) {
    const Error refused("no TLS", ErrorKind::TlsUnavailable);
    const Error wrapped = refused.Wrap("connect");
    EXPECT_EQ(wrapped.Text(), "connect: no TLS");
    EXPECT_TRUE(wrapped.Is(ErrorKind::TlsUnavailable));
    EXPECT_EQ(refused.WithKind(ErrorKind::CertificateUntrusted).Kind(),
              ErrorKind::CertificateUntrusted);
    EXPECT_EQ(refused.WithKind(ErrorKind::CertificateUntrusted).Text(), "no TLS");

    const Error nil;
    EXPECT_FALSE(nil.WithKind(ErrorKind::CertificateUntrusted));
    EXPECT_EQ(nil.WithKind(ErrorKind::CertificateUntrusted).Kind(), ErrorKind::None);
    EXPECT_FALSE(nil.Wrap("query"));
    EXPECT_EQ(nil.Text(), "<nil>");

    // None is no kind to test for, also on a failure without one.
    EXPECT_FALSE(Error("plain").Is(ErrorKind::None));
    EXPECT_FALSE(nil.Is(ErrorKind::None));
    // An empty text is still a failure.
    EXPECT_TRUE(Error(""));
    EXPECT_EQ(Error("").Text(), "");
}

TEST(ErrorTest, EqualityCountsTextAndKind) {
    EXPECT_EQ(Error("x"), Error("x"));
    EXPECT_FALSE(Error("x") == Error("x", ErrorKind::CertificateUntrusted));
    EXPECT_FALSE(Error("x") == Error("y"));
    EXPECT_EQ(Error(), Error());
    EXPECT_FALSE(Error() == Error(""));
}

}  // namespace
}  // namespace quillet::result
