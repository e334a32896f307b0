// A stand-in discovery service for tests on POSIX hosts: it listens on a
// real local stream socket and answers each request with what a function
// gives for it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "test/support/testsupport.h"

namespace quillet::testsupport {

// Accepts connections one at a time; for each request it calls the answer
// function with the request text and writes back what it returns (nothing
// and a stall when it returns "<stall>").
class StandIn {
  public:
    using Answer = std::function<std::string(const std::string& request)>;

    StandIn(const std::string& path, Answer answer) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
        ::unlink(path.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        thread_ = std::thread([this] { Loop(); });
    }
    ~StandIn() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string LastRequest() {
        std::lock_guard<std::mutex> g(m_);
        return last_;
    }

  private:
    void Loop() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[4096];
            // Headers, then the announced body.
            for (;;) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<size_t>(n));
                if (HttpRequestComplete(req)) break;
            }
            {
                std::lock_guard<std::mutex> g(m_);
                last_ = req;
            }
            std::string out = answer_(req);
            if (out == "<stall>") {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            } else {
                ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    }
    int fd_ = -1;
    Answer answer_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::string last_;
};

inline std::string Http(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace quillet::testsupport
