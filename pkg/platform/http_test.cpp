#include "pkg/platform/http.h"

#include <gtest/gtest.h>

#include <chrono>

#include "test/support/loopback_server.h"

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

// A server that accepts and says nothing, one that sends its headers and then
// its body a byte at a time, and one that trickles from the status line on:
// the overall limit ends each exchange, far sooner than the server would.
TEST(Http, TheOverallLimitHoldsAgainstSlowServers) {
    using Server = testsupport::LoopbackServer;
    const std::string body(400, 'x');
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* name;
        Server::Mode mode;
        std::string response;
        size_t atOnce;
    };
    const Case cases[] = {
        {"silent", Server::Mode::kSilent, head + body, 0},
        {"trickled body", Server::Mode::kTrickle, head + body, head.size()},
        {"trickled headers", Server::Mode::kTrickle,
         "HTTP/1.1 200 OK\r\nX-Pad: " + body + "\r\nContent-Length: 0\r\n\r\n", 0},
    };
    for (const Case& c : cases) {
        // At 100 ms a byte the trickled answer would take 40 seconds or more.
        Server server(c.response, c.mode, std::chrono::milliseconds(100), c.atOnce);
        HttpRequest req;
        req.method = "POST";
        req.url = server.Url() + "/api/1.0/remote_agent_update/";
        req.body = "payload=x";
        req.connectTimeout = std::chrono::seconds(30);
        req.totalTimeout = std::chrono::seconds(2);
        auto started = std::chrono::steady_clock::now();
        auto resp = HttpDo(req);
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_FALSE(resp.ok()) << c.name;
        EXPECT_LT(took, std::chrono::seconds(20)) << c.name;
        EXPECT_NE(server.Request().find("POST /api/1.0/remote_agent_update/ HTTP/1.1"),
                  std::string::npos)
            << c.name;
    }
}

}  // namespace
}  // namespace quillet::platform
