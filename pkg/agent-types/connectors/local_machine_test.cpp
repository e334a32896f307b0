/*
 * Tests URL reads through a WMIConnector against a loopback server staged with one raw HTTP
 * answer. The tests check the body handed to the callback, the request line and header that were
 * sent, and the run and error counters. They also check how formatError brackets and trims error
 * text.
 */
#include "pkg/agent-types/connectors/local_machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/ostypes.h"
#include "test/support/loopback_server.h"
#include "test/support/testsupport.h"

namespace quillet::connectors {
namespace {

using testsupport::ClosedLoopbackPort;
using testsupport::LoopbackServer;

class UrlReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // settings_ is declared before conn_, so it is destroyed after the connector that holds
        // its address.
        settings_.Logger =
            nvxlogger::NvxLogger::NewLogger(testsupport::ScratchDir("urllog"), "url-test", {});
        conn_ = std::make_unique<WMIConnector>(&settings_, NewLocalOperations());
    }
    settings::Settings settings_;
    std::unique_ptr<WMIConnector> conn_;
};

TEST_F(UrlReadTest, TheBodyOfAnyAnswerGoesToTheCallback) {
    // A 404 answer still has a body; reading it checks that the body of any answer reaches the
    // callback, not only a 200.
    LoopbackServer server(
        "HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\nConnection: close\r\n\r\nnot here");
    utils::SimpleHeader header{"metadata-FLAVOR", "Google"};
    std::string body;
    auto status = conn_->GetUrlData(
        "http://127.0.0.1:" + std::to_string(server.port()) + "/computeMetadata/v1/", "", &header,
        true, [&](const std::string& b) {
            body = b;
            return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
        });
    EXPECT_EQ(status, types::DiscoveryScoreOK);
    EXPECT_EQ(body, "not here");
    std::string req = server.Request();
    // rfind(…, 0) == 0 checks that the request starts with this request line.
    EXPECT_EQ(req.rfind("GET /computeMetadata/v1/ HTTP/1.1\r\n", 0), 0u) << req;
    EXPECT_NE(req.find("\r\nMetadata-Flavor: Google\r\n"), std::string::npos) << req;
    // One URL read counts one run even when the answer is 404, and no error is counted.
    EXPECT_EQ(conn_->totalCmds, 1);
}

TEST_F(UrlReadTest, TheMethodIsSentAsGiven) {
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\ntoken");
    std::string body;
    conn_->GetUrlData("http://127.0.0.1:" + std::to_string(server.port()) + "/latest/api/token",
                      "PUT", nullptr, true, [&](const std::string& b) {
                          body = b;
                          return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
                      });
    EXPECT_EQ(body, "token");
    // The method text is sent as given in the request line.
    EXPECT_EQ(server.Request().rfind("PUT /latest/api/token HTTP/1.1\r\n", 0), 0u);
}

TEST_F(UrlReadTest, AnUnreachableUrlFailsAndCounts) {
    bool called = false;
    auto status =
        conn_->GetUrlData("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/", "",
                          nullptr, true, [&](const std::string&) {
                              called = true;
                              return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
                          });
    EXPECT_EQ(status, types::DiscoveryScoreFailed);
    EXPECT_FALSE(called);
    EXPECT_EQ(conn_->totalCmds, 1);
    EXPECT_EQ(conn_->totalCmdErrors, 1);
}

TEST_F(UrlReadTest, AHeaderWithALineBreakIsRefused) {
    utils::SimpleHeader header{"X-Test", "a\r\nInjected: yes"};
    // Calls getUrlData directly, without the connector. A CR LF in a header value gives this error
    // instead of a sent header.
    auto body = NewLocalOperations()->getUrlData(*conn_, "http://127.0.0.1:1/", "GET", &header);
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().Text(), "refused request header: it holds a line break");
}

TEST(FormatError, BracketsTheTrimmedText) {
    LocalMachineOperations ops;
    // No error stays no error.
    EXPECT_FALSE(ops.formatError(result::Error()));
    EXPECT_EQ(ops.formatError(result::Error("exit status 1")).Text(), "[exit status 1]");
    // Leading spaces and the trailing "\r\n" are trimmed before the brackets are added.
    EXPECT_EQ(
        ops.formatError(result::Error("  The system cannot find the file specified.\r\n")).Text(),
        "[The system cannot find the file specified.]");
}

}  // namespace
}  // namespace quillet::connectors
