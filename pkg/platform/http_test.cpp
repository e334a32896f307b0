#include "pkg/platform/http.h"

#include <gtest/gtest.h>

namespace quillet::platform {
namespace {

TEST(Http, FormEncodingEscapesAQueryComponent) {
    EXPECT_EQ(FormEncode("payload", "ab+c/d=e f-_.~%"), "payload=ab%2Bc%2Fd%3De+f-_.~%25");
    EXPECT_EQ(FormEncode("payload", ""), "payload=");
    EXPECT_EQ(FormEncode("p", "\xC3\xA9\n"), "p=%C3%A9%0A");
}

TEST(Http, UrlCheck) {
    EXPECT_TRUE(HttpCheckUrl("https://localhost:8443/api/1.0/device/bulk/").IsNil());
    EXPECT_TRUE(HttpCheckUrl("/api/1.0/x").IsNil());
    EXPECT_FALSE(HttpCheckUrl("https://host/a b").IsNil());
    EXPECT_FALSE(HttpCheckUrl("https://host/\n").IsNil());
    EXPECT_FALSE(HttpCheckUrl("https://host/%zz").IsNil());
    EXPECT_FALSE(HttpCheckUrl("https://host/%4").IsNil());
    EXPECT_FALSE(HttpCheckUrl("://host").IsNil());
}

TEST(Http, TransportFailuresAreErrors) {
    HttpRequest req;
    req.url = "http://127.0.0.1:1/nothing";
    req.totalTimeout = std::chrono::seconds(10);
    auto resp = HttpDo(req);
    EXPECT_FALSE(resp.ok());
    req.url = "ftp://127.0.0.1/x";
    EXPECT_FALSE(HttpDo(req).ok());
    req.url = "not a url";
    EXPECT_FALSE(HttpDo(req).ok());
}

}  // namespace
}  // namespace quillet::platform
