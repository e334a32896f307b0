#include "pkg/agent-types/connectors/local_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/ostypes.h"
#include "test/support/testsupport.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) {
    ::closesocket(s);
}
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) {
    ::close(s);
}
#endif

namespace quillet::connectors {
namespace {

// A one-shot HTTP server on the loopback address: answers the first request
// with a fixed response and keeps the request's text.
class OneShotServer {
  public:
    explicit OneShotServer(std::string response) : response_(std::move(response)) {
#ifdef _WIN32
        WSADATA wsa;
        ::WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneShotServer() {
        if (thread_.joinable()) thread_.join();
        CloseSocket(listener_);
    }
    int port() const {
        return port_;
    }
    std::string Request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

  private:
    void Serve() {
        Socket s = ::accept(listener_, nullptr, nullptr);
        if (s == kNoSocket) return;
        char buf[4096];
        while (request_.find("\r\n\r\n") == std::string::npos) {
            int n = static_cast<int>(::recv(s, buf, sizeof buf, 0));
            if (n <= 0) break;
            request_.append(buf, static_cast<size_t>(n));
        }
        ::send(s, response_.data(), static_cast<int>(response_.size()), 0);
        CloseSocket(s);
    }

    std::string response_;
    Socket listener_ = kNoSocket;
    int port_ = 0;
    std::thread thread_;
    std::string request_;
};

// A loopback port with nothing listening on it.
int ClosedPort() {
    OneShotServer probe("");
    int port = probe.port();
    // Connect once so that the server thread ends.
    Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    CloseSocket(s);
    return port;
}

class UrlReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_.Logger =
            nvxlogger::NvxLogger::NewLogger(testsupport::ScratchDir("urllog"), "url-test", {});
        conn_ = std::make_unique<WMIConnector>(&settings_, NewLocalOperations());
    }
    settings::Settings settings_;
    std::unique_ptr<WMIConnector> conn_;
};

TEST_F(UrlReadTest, TheBodyOfAnyAnswerGoesToTheCallback) {
    OneShotServer server(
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
    EXPECT_EQ(req.rfind("GET /computeMetadata/v1/ HTTP/1.1\r\n", 0), 0u) << req;
    EXPECT_NE(req.find("\r\nMetadata-Flavor: Google\r\n"), std::string::npos) << req;
    EXPECT_EQ(conn_->totalCmds, 1);
}

TEST_F(UrlReadTest, TheMethodIsSentAsGiven) {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\ntoken");
    std::string body;
    conn_->GetUrlData("http://127.0.0.1:" + std::to_string(server.port()) + "/latest/api/token",
                      "PUT", nullptr, true, [&](const std::string& b) {
                          body = b;
                          return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
                      });
    EXPECT_EQ(body, "token");
    EXPECT_EQ(server.Request().rfind("PUT /latest/api/token HTTP/1.1\r\n", 0), 0u);
}

TEST_F(UrlReadTest, AnUnreachableUrlFailsAndCounts) {
    bool called = false;
    auto status = conn_->GetUrlData("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", "",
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
    auto body = NewLocalOperations()->getUrlData(*conn_, "http://127.0.0.1:1/", "GET", &header);
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().Text(), "refused request header: it holds a line break");
}

TEST(FormatError, BracketsTheTrimmedText) {
    LocalMachineOperations ops;
    EXPECT_FALSE(ops.formatError(result::Error()));
    EXPECT_EQ(ops.formatError(result::Error("exit status 1")).Text(), "[exit status 1]");
    EXPECT_EQ(
        ops.formatError(result::Error("  The system cannot find the file specified.\r\n")).Text(),
        "[The system cannot find the file specified.]");
}

}  // namespace
}  // namespace quillet::connectors
