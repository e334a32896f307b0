/*
 * Runs a one-connection HTTP test server. The constructor binds a listener to a system-chosen
 * loopback port and starts a thread that runs Serve once: it reads the headers plus any announced
 * body, then answers according to Mode. Stop sets stopping_ under mu_, wakes the condition
 * variable, and connects once so that a Serve still blocked in accept returns. The destructor
 * stops and joins the thread before closing the listener.
 */
#include "test/support/loopback_server.h"

#include <algorithm>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::testsupport {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) {
    ::closesocket(s);
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) {
    ::close(s);
}
#endif

// listener_ is kept as intptr_t so the header needs no socket headers; S converts it back to the
// platform socket type.
Socket S(intptr_t handle) {
    return static_cast<Socket>(handle);
}

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

// Connects once to port and hangs up (ends a wait in accept).
void Knock(int port) {
    Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(port);
    ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    CloseSocket(s);
}

}  // namespace

LoopbackServer::LoopbackServer(std::string response, Mode mode,
                               std::chrono::milliseconds byteInterval, size_t sentAtOnce)
    : response_(std::move(response)),
      mode_(mode),
      interval_(byteInterval),
      atOnce_(std::min(sentAtOnce, response_.size())) {
#ifdef _WIN32
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
    listener_ = static_cast<intptr_t>(listener);
    // Port 0 lets the system choose a free port, and getsockname then reports which one was
    // chosen.
    sockaddr_in addr = Loopback(0);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    Stop();
    if (thread_.joinable()) thread_.join();
    CloseSocket(S(listener_));
}

namespace {

// The Content-Length of a request's headers, 0 without one (a test's own
// client sends small bodies; a larger figure is not believed).
size_t BodyLength(const std::string& headers) {
    const std::string lower = unicode::AsciiLower(headers);
    const std::string key = "\r\ncontent-length:";
    const size_t at = lower.find(key);
    if (at == std::string::npos) return 0;
    size_t n = 0;
    for (size_t i = at + key.size(); i < lower.size(); ++i) {
        const char c = lower[i];
        if (c == ' ' || c == '\t') continue;
        if (!unicode::AsciiDigit(c)) break;
        n = n * 10 + static_cast<size_t>(c - '0');
        // Any figure over 1 MiB gives 0, so Serve waits for the headers only; "Content-Length: 12"
        // gives 12, with spaces skipped and parsing stopping at the first non-digit.
        if (n > (1u << 20)) return 0;
    }
    return n;
}

}  // namespace

std::string LoopbackServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::Request() {
    // In kAnswer the thread ends by itself after sending; kSilent and kTrickle keep the connection
    // open, so Stop is needed before join can return.
    if (mode_ != Mode::kAnswer) Stop();
    if (thread_.joinable()) thread_.join();
    return request_;
}

void LoopbackServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A second Stop, as from Request and then the destructor, returns here without connecting
        // again.
        if (stopping_) return;
        stopping_ = true;
    }
    stop_.notify_all();
    // Nobody may have connected: the waiting accept gets a caller.
    Knock(port_);
}

void LoopbackServer::Serve() {
    Socket s = ::accept(S(listener_), nullptr, nullptr);
    if (s == kNoSocket) return;
    char buf[4096];
    while (request_.find("\r\n\r\n") == std::string::npos) {
        int n = static_cast<int>(::recv(s, buf, sizeof buf, 0));
        if (n <= 0) break;
        request_.append(buf, static_cast<size_t>(n));
    }
    // A client may send the body in a write of its own after the headers:
    // the request is whole once its Content-Length is read too.
    const size_t end = request_.find("\r\n\r\n");
    const size_t want =
        end == std::string::npos ? 0 : end + 4 + BodyLength(request_.substr(0, end));
    while (request_.size() < want) {
        int n = static_cast<int>(::recv(s, buf, sizeof buf, 0));
        if (n <= 0) break;
        request_.append(buf, static_cast<size_t>(n));
    }
    switch (mode_) {
        case Mode::kAnswer:
            ::send(s, response_.data(), static_cast<int>(response_.size()), 0);
            break;
        case Mode::kTrickle:
            ::send(s, response_.data(), static_cast<int>(atOnce_), 0);
            for (size_t i = atOnce_; i < response_.size(); ++i) {
                // A failed one-byte send ends the trickle.
                if (::send(s, &response_[i], 1, 0) != 1) break;
                std::unique_lock<std::mutex> lock(mu_);
                // wait_for returns true once stopping_ is set, which cuts the trickle short;
                // otherwise it paces one byte per interval.
                if (stop_.wait_for(lock, interval_, [this] { return stopping_; })) break;
            }
            break;
        case Mode::kSilent: {
            std::unique_lock<std::mutex> lock(mu_);
            stop_.wait(lock, [this] { return stopping_; });
            break;
        }
    }
    CloseSocket(s);
}

int ClosedLoopbackPort() {
    int port = 0;
    {
        // Destroying this empty-response server connects to its own port, so Serve accepts and
        // finishes, and then the listener is closed before the port number is returned.
        LoopbackServer probe("");
        port = probe.port();
    }
    return port;
}

}  // namespace quillet::testsupport
