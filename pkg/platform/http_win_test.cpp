// One WinHTTP exchange as a whole: the request as the server reads it, the
// status, headers and body handed back, and the text of each failure.
#include <gtest/gtest.h>

#include <chrono>

#include "pkg/platform/http.h"
#include "test/support/loopback_server.h"

namespace quillet::platform {
namespace {

using testsupport::LoopbackServer;

// Each search resumes after the inserted text, so a replacement that contains from is not matched
// again. The test uses this to mask the server's port, so the expected request text does not
// depend on it.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Writes one name=value line per header, in the order the headers container iterates; the expected
// strings list them sorted by name.
std::string Headers(const HttpResponse& r) {
    std::string out;
    for (const auto& [name, value] : r.headers) out += name + "=" + value + "\n";
    return out;
}

// With the overall limit and without it (the exchange on the caller's
// thread): the same request and the same answer.
TEST(HttpWin, AnExchangeSendsTheRequestAndHandsBackTheAnswer) {
    // X-Multi comes twice, the second time padded with blanks and a tab, and X-Empty has no value.
    // The parsed headers must therefore show lowered names, trimmed values, duplicates joined with
    // a comma, and an empty value.
    const std::string answer =
        "HTTP/1.1 201 Created\r\nX-Multi: a\r\nx-multi:  b \t\r\nContent-Type: text/plain\r\n"
        "X-Empty:\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
    for (auto limit : {std::chrono::milliseconds(10000), std::chrono::milliseconds(0)}) {
        SCOPED_TRACE(limit.count());
        LoopbackServer server(answer);
        HttpRequest req;
        req.method = "POST";
        req.url = server.Url() + "/api/1.0/x/?y=1&z=%20";
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Token", "abc"}};
        req.body = "payload=x";
        req.totalTimeout = limit;
        // With no proxy, the loopback server receives the request itself.
        req.direct = true;
        auto resp = HttpDo(req);
        ASSERT_TRUE(resp.ok()) << resp.error().Text();
        EXPECT_EQ(resp->status, 201);
        EXPECT_EQ(Headers(resp.value()),
                  "connection=close\ncontent-length=5\ncontent-type=text/plain\nx-empty=\n"
                  "x-multi=a, b\n");
        EXPECT_EQ(resp->body, "hello");
        // The expected text has the caller's headers in the order given, then the session's
        // User-Agent, the Host with the port, and the length of the nine-byte body.
        EXPECT_EQ(Replace(server.Request(), std::to_string(server.port()), "<port>"),
                  "POST /api/1.0/x/?y=1&z=%20 HTTP/1.1\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n"
                  "X-Token: abc\r\n"
                  "User-Agent: quillet\r\n"
                  "Host: 127.0.0.1:<port>\r\n"
                  "Content-Length: 9\r\n\r\n"
                  "payload=x");
    }
}

TEST(HttpWin, AnAddressWithoutAPathAsksForTheRoot) {
    LoopbackServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    HttpRequest req;
    req.url = server.Url();
    req.totalTimeout = std::chrono::seconds(10);
    auto resp = HttpDo(req);
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    EXPECT_EQ(resp->status, 204);
    EXPECT_EQ(resp->body, "");
    // The address has no path, so the cracked path is empty and the request falls back to "/".
    EXPECT_EQ(server.Request().substr(0, 16), "GET / HTTP/1.1\r\n");
}

// The body bound holds at its edge: a body of exactly the bound is kept.
TEST(HttpWin, ABodyPastTheBoundIsAnError) {
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
    // A bound of 4 is one byte under the body and 0 admits no body at all, so both must fail,
    // while 5 passes.
    for (size_t bound : {size_t{5}, size_t{4}, size_t{0}}) {
        SCOPED_TRACE(bound);
        LoopbackServer server(answer);
        HttpRequest req;
        req.url = server.Url() + "/x";
        req.totalTimeout = std::chrono::seconds(10);
        req.maxBodyBytes = bound;
        auto resp = HttpDo(req);
        if (bound == 5) {
            ASSERT_TRUE(resp.ok()) << resp.error().Text();
            EXPECT_EQ(resp->body, "hello");
        } else {
            ASSERT_FALSE(resp.ok());
            EXPECT_EQ(resp.error().Text(), "http: GET " + req.url + ": response body too large");
        }
    }
}

// Each failure's text joins the method and address, the cause, and the system's error number in
// parentheses.
TEST(HttpWin, FailuresNameTheRequestAndTheirCause) {
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/x";
    struct Case {
        std::string url;
        std::string text;
    };
    // The ftp address is rejected while the address is being cracked, before the scheme check, so
    // it reports an invalid URL rather than an unsupported scheme.
    const Case cases[] = {
        {"ftp://127.0.0.1/x", "http: GET ftp://127.0.0.1/x: invalid URL (winhttp error 12006)"},
        {"not a url", "http: GET not a url: invalid URL (winhttp error 12006)"},
        {closed, "http: GET " + closed + ": connection refused (winhttp error 12029)"},
    };
    for (const Case& c : cases) {
        HttpRequest req;
        req.url = c.url;
        req.totalTimeout = std::chrono::seconds(10);
        auto resp = HttpDo(req);
        ASSERT_FALSE(resp.ok()) << c.url;
        EXPECT_EQ(resp.error().Text(), c.text);
    }
}

}  // namespace
}  // namespace quillet::platform
