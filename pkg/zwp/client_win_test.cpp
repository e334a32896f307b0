// The client's Windows socket code against a stand-in discovery service that
// listens on an AF_UNIX socket through Winsock in the same process.
#include <winsock2.h>
// afunix.h needs the types of winsock2.h.
#include <afunix.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "pkg/zwp/client.h"
#include "test/support/testsupport.h"

namespace quillet::zwp {
namespace {

// Answers every connection with one fixed HTTP answer after reading the
// request headers and the announced body.
class WinStandIn {
  public:
    WinStandIn(const std::string& path, std::string answer) : answer_(std::move(answer)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_NE(fd_, INVALID_SOCKET) << WSAGetLastError();
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
        std::filesystem::remove(path);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        EXPECT_TRUE(bound_) << "bind " << path << ": " << WSAGetLastError();
        EXPECT_EQ(::listen(fd_, 4), 0) << WSAGetLastError();
        thread_ = std::thread([this] { Loop(); });
    }
    ~WinStandIn() {
        stop_ = true;
        ::closesocket(fd_);
        thread_.join();
    }
    std::string request;

  private:
    void Loop() {
        while (!stop_) {
            SOCKET c = ::accept(fd_, nullptr, nullptr);
            if (c == INVALID_SOCKET) return;
            std::string req;
            char buf[4096];
            for (;;) {
                int n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<size_t>(n));
                if (testsupport::HttpRequestComplete(req)) break;
            }
            request = req;
            ::send(c, answer_.data(), static_cast<int>(answer_.size()), 0);
            ::shutdown(c, SD_SEND);
            ::closesocket(c);
        }
    }
    SOCKET fd_ = INVALID_SOCKET;
    bool bound_ = false;
    std::string answer_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// Whether Winsock makes AF_UNIX stream sockets at all.
bool AfUnixServed() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return WSAGetLastError() != WSAEAFNOSUPPORT;
    ::closesocket(s);
    return true;
}

TEST(ClientWinTest, PostsOverAfUnixAndReadsTheAnswer) {
    const std::string dir = std::filesystem::absolute(testsupport::ScratchDir("zwp-win")).string();
    const std::string sock = dir + "\\zwp.sock";
    SetConfig({sock, dir + "\\results"});
    if (!AfUnixServed()) {
        // Wine 8's Winsock refuses the address family (WSAEAFNOSUPPORT): the
        // client must answer with an error value, never with an answer.
        ApiAnswer a = commanZwpAPICall("mode", {}, std::chrono::seconds(5), nullptr);
        ASSERT_TRUE(a.err);
        EXPECT_NE(a.err.Text().find("socket"), std::string::npos) << a.err.Text();
        EXPECT_FALSE(a.fatal);
        EXPECT_EQ(a.status, 0);
        GTEST_SKIP() << "this Winsock has no AF_UNIX stream sockets";
    }
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nlegacy";
    WinStandIn service(sock, answer);
    ApiAnswer a = commanZwpAPICall("mode", {{"zwp_id", "z1"}}, std::chrono::seconds(5), nullptr);
    ASSERT_FALSE(a.err) << a.err.Text();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "legacy");
    EXPECT_NE(service.request.find("\r\n\r\nzwp_id=z1"), std::string::npos) << service.request;
}

}  // namespace
}  // namespace quillet::zwp
