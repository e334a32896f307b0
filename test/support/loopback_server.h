// A one-connection HTTP server on 127.0.0.1 for tests: it reads one request
// and then answers it at once, answers it one byte at a time (after the first
// sentAtOnce bytes), or holds the connection open without a word until it is
// destroyed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace quillet::testsupport {

class LoopbackServer {
  public:
    enum class Mode { kAnswer, kTrickle, kSilent };

    explicit LoopbackServer(std::string response, Mode mode = Mode::kAnswer,
                            std::chrono::milliseconds byteInterval = std::chrono::milliseconds(0),
                            size_t sentAtOnce = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>".
    std::string Url() const;
    // The request's text (up to the end of its headers), once it was answered.
    std::string Request();

  private:
    void Serve();
    void Stop();

    std::string response_;
    Mode mode_;
    std::chrono::milliseconds interval_;
    size_t atOnce_;
    intptr_t listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string request_;
    std::mutex mu_;
    std::condition_variable stop_;
    bool stopping_ = false;
};

// A loopback port with nothing listening on it.
int ClosedLoopbackPort();

}  // namespace quillet::testsupport
