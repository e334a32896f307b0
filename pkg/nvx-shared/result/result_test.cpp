#include "pkg/nvx-shared/result/result.h"

#include <gtest/gtest.h>

namespace quillet::result {
namespace {

// A failure keeps its kind through the steps that rewrite its text; a nil
// error has none, whatever is asked of it.
TEST(ErrorTest, KindSurvivesWrappingAndNilHasNone) {
    const Error timeout("no answer", ErrorKind::Timeout);
    const Error wrapped = timeout.Wrap("query");
    EXPECT_EQ(wrapped.Text(), "query: no answer");
    EXPECT_TRUE(wrapped.Is(ErrorKind::Timeout));
    EXPECT_EQ(timeout.WithKind(ErrorKind::TlsVersion).Kind(), ErrorKind::TlsVersion);
    EXPECT_EQ(timeout.WithKind(ErrorKind::TlsVersion).Text(), "no answer");

    const Error nil;
    EXPECT_FALSE(nil.WithKind(ErrorKind::Timeout));
    EXPECT_EQ(nil.WithKind(ErrorKind::Timeout).Kind(), ErrorKind::None);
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
    EXPECT_FALSE(Error("x") == Error("x", ErrorKind::Timeout));
    EXPECT_FALSE(Error("x") == Error("y"));
    EXPECT_EQ(Error(), Error());
    EXPECT_FALSE(Error() == Error(""));
}

}  // namespace
}  // namespace quillet::result
