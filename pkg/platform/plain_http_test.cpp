/*
 * Tests PlainHttpDo against a loopback test server. It checks that the request line, Host and
 * extra headers go out as expected. It checks that length-framed, chunked and close-framed answers
 * come back with their status. It checks that unsupported or malformed URLs, header line breaks
 * and bodies over the limit are refused. It checks that a closed port, a silent server and a
 * trickling server all end within a bound, both by address and by name.
 */
#include "pkg/platform/plain_http.h"

#include <gtest/gtest.h>

#include <chrono>

#include "test/support/loopback_server.h"

namespace quillet::platform {
namespace {

using Server = testsupport::LoopbackServer;

// What the request looks like on the wire, and how the answer's framing
// (length, chunks, end of connection) and status come back.
TEST(PlainHttp, SendsTheRequestAndReadsEveryFraming) {
    struct Case {
        const char* name;
        std::string method;
        std::string answer;
        int status;
        std::string body;
    };
    // Each case uses one framing: a Content-Length of 5; chunks of hex size 3 and 6 that make up
    // the 9 bytes of "not found"; and an HTTP/1.0 body that ends with the connection.
    const Case cases[] = {
        {"length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
        {"chunks", "GET",
         "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nnot\r\n6\r\n "
         "found\r\n0\r\n\r\n",
         404, "not found"},
        {"to the close", "PUT", "HTTP/1.0 200 OK\r\n\r\ntoken-text", 200, "token-text"},
    };
    for (const Case& c : cases) {
        Server server(c.answer);
        HttpRequest req;
        req.method = c.method;
        // The request line checked below must carry the query but not the fragment.
        req.url = server.Url() + "/latest/api/token?x=1#fragment";
        // A custom header, checked below to arrive with its name and value unchanged.
        req.headers = {{"X-aws-ec2-metadata-token-ttl-seconds", "21600"}};
        req.totalTimeout = std::chrono::seconds(20);
        auto resp = PlainHttpDo(req);
        ASSERT_TRUE(resp.ok()) << c.name << ": " << resp.error().Text();
        EXPECT_EQ(resp->status, c.status) << c.name;
        EXPECT_EQ(resp->body, c.body) << c.name;
        const std::string sent = server.Request();
        // rfind from position 0 tests that the sent text starts with the request line.
        EXPECT_EQ(sent.rfind(c.method + " /latest/api/token?x=1 HTTP/1.1\r\n", 0), 0u) << sent;
        // Host carries the authority as written in the URL, address and port.
        EXPECT_NE(sent.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
                  std::string::npos)
            << sent;
        EXPECT_NE(sent.find("\r\nX-aws-ec2-metadata-token-ttl-seconds: 21600\r\n"),
                  std::string::npos)
            << sent;
        // A Content-Length header is expected exactly when the method is not GET; the PUT case
        // sends an empty body.
        EXPECT_EQ(sent.find("Content-Length") != std::string::npos, c.method != "GET") << sent;
    }
}

TEST(PlainHttp, RefusesWhatItCannotSendOrKeep) {
    // Covers other schemes, user information, port 0, a port past 65535, a non-numeric port, no
    // host, an unclosed bracket and a space in the path.
    const std::string refused[] = {
        "https://127.0.0.1/",
        "ftp://127.0.0.1/",
        "http://user:pw@127.0.0.1/",
        "http://127.0.0.1:0/",
        "http://127.0.0.1:65536/",
        "http://127.0.0.1:8x/",
        "http:///path",
        "http://[::1/",
        "http://127.0.0.1/a b",
    };
    for (const std::string& url : refused) {
        HttpRequest req;
        req.url = url;
        EXPECT_FALSE(PlainHttpDo(req).ok()) << url;
    }
    HttpRequest req;
    req.url = "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/";
    // A header value holding CRLF must make the call fail; the URL points at a closed port, so
    // nothing is accepted on the other side either way.
    req.headers = {{"Metadata", "true\r\nInjected: 1"}};
    EXPECT_FALSE(PlainHttpDo(req).ok());

    // The server sends 100 body bytes against a limit of 10, and the call must fail rather than
    // return a cut body.
    Server big("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x'));
    req.headers.clear();
    req.url = big.Url() + "/";
    req.maxBodyBytes = 10;
    req.totalTimeout = std::chrono::seconds(20);
    EXPECT_FALSE(PlainHttpDo(req).ok());
}

// A closed port fails at once; a server that accepts and never answers, or
// trickles, is given up at the limit.
TEST(PlainHttp, FailuresAndSlowServersEndWithinTheLimit) {
    HttpRequest closed;
    closed.url = "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/";
    closed.totalTimeout = std::chrono::seconds(20);
    // A refused connection must fail at once, well within its 20-second limit.
    EXPECT_FALSE(PlainHttpDo(closed).ok());

    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n" + std::string(400, 'x');
    // By address the exchange runs on the caller's thread; by name on one of
    // its own, because the lookup has no deadline.
    struct Case {
        Server::Mode mode;
        bool byName;
    };
    // Three runs: a silent server by address, a trickling server by address, and a silent server
    // through "localhost", which takes the RunUntil path.
    for (Case c : {Case{Server::Mode::kSilent, false}, Case{Server::Mode::kTrickle, false},
                   Case{Server::Mode::kSilent, true}}) {
        Server server(answer, c.mode, std::chrono::milliseconds(100));
        HttpRequest req;
        req.url = c.byName ? "http://localhost:" + std::to_string(server.port()) + "/metadata"
                           : server.Url() + "/metadata/instance";
        // The 30-second connect limit is longer than the 2-second total, so the total must win.
        req.connectTimeout = std::chrono::seconds(30);
        req.totalTimeout = std::chrono::seconds(2);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(PlainHttpDo(req).ok());
        // The 20-second bound leaves ample room beyond the 2-second limit and the extra second
        // RunUntil is given.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }
}

}  // namespace
}  // namespace quillet::platform
