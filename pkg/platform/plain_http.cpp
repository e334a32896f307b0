#include "pkg/platform/plain_http.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/platform/bounded_run.h"
#include "pkg/platform/http1.h"
#include "pkg/platform/stream_socket.h"

namespace quillet::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Without a limit of its own, a wait still ends after a day.
constexpr auto kLongestWait = std::chrono::hours(24);

struct Target {
    std::string host;       // without brackets
    std::string authority;  // as written in the URL, for the Host header
    // Stays 80 unless the URL names a port, including when the URL has a colon with nothing after
    // it.
    uint16_t port = 80;
    std::string path;  // with the query, without the fragment
};

// A CR or LF in a method or header could end its line and start another, so such values are
// refused.
bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// An IPv4 address in dotted form or an IPv6 address (the URL's brackets
// removed): nothing to look up.
bool IsAddress(const std::string& host) {
    // A colon can only come from a bracketed IPv6 host, because ParseTarget cuts an unbracketed
    // host at its first colon.
    if (host.find(':') != std::string::npos) return true;
    int parts = 0;
    size_t digits = 0;
    for (char c : host) {
        if (c == '.') {
            if (digits == 0 || digits > 3) return false;
            ++parts;
            digits = 0;
        } else if (unicode::AsciiDigit(c)) {
            ++digits;
        } else {
            return false;
        }
    }
    // The last group has no dot after it, so its digit count is checked here.
    return parts == 3 && digits > 0 && digits <= 3;
}

result::Result<Target> ParseTarget(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size()) return result::Error("unsupported URL " + url);
    if (!unicode::AsciiHasPrefixFold(url, scheme)) {
        return result::Error("unsupported URL " + url + ": only http:// is read directly");
    }
    if (result::Error e = HttpCheckUrl(url)) return e;
    std::string_view rest(url);
    rest.remove_prefix(scheme.size());
    const size_t end = rest.find_first_of("/?#");
    Target t;
    t.authority = std::string(rest.substr(0, end));
    std::string_view after = end == std::string_view::npos ? "" : rest.substr(end);
    after = after.substr(0, after.find('#'));
    // The fragment is never sent, and a missing leading '/' is added, so the example becomes
    // "/?x=1" and an empty path becomes "/".
    t.path = after.empty() || after.front() != '/' ? "/" + std::string(after) : std::string(after);
    std::string_view auth(t.authority);
    if (auth.find('@') != std::string_view::npos) {
        return result::Error("unsupported URL " + url + ": user information");
    }
    std::string_view port;
    // A bracketed host keeps its colons: "[::1]:8080" gives host "::1" and port "8080". Anything
    // other than ':' after the ']' is malformed.
    if (!auth.empty() && auth.front() == '[') {
        const size_t close = auth.find(']');
        if (close == std::string_view::npos) return result::Error("malformed URL " + url);
        t.host = std::string(auth.substr(1, close - 1));
        std::string_view tail = auth.substr(close + 1);
        if (!tail.empty()) {
            if (tail.front() != ':') return result::Error("malformed URL " + url);
            port = tail.substr(1);
        }
    } else {
        const size_t colon = auth.find(':');
        t.host = std::string(auth.substr(0, colon));
        if (colon != std::string_view::npos) port = auth.substr(colon + 1);
    }
    if (t.host.empty()) return result::Error("malformed URL " + url + ": no host");
    if (!port.empty()) {
        // No sign is allowed and the value must fit in uint16_t, so "65536" and "8x" fail to
        // parse; port 0 is refused separately.
        auto value = unicode::ParseInteger<uint16_t>(port, {.sign = unicode::Sign::None});
        if (!value || *value == 0) return result::Error("malformed URL " + url + ": bad port");
        t.port = *value;
    }
    return t;
}

result::Result<HttpResponse> Exchange(const HttpRequest& request, const Target& target,
                                      Clock::time_point deadline) {
    const std::string what = request.method + " " + request.url;
    // The connect gets the earlier of the overall deadline and its own timeout, so connectTimeout
    // can only shorten the wait, never extend it.
    Clock::time_point connectBy = deadline;
    if (request.connectTimeout.count() > 0) {
        connectBy = std::min(connectBy, Clock::now() + request.connectTimeout);
    }
    auto sock = StreamSocket::ConnectTcp(target.host, target.port, connectBy);
    if (!sock.ok()) return result::Error("http: " + what + ": " + sock.error().Text());
    // User-Agent comes first and the caller's headers follow. Connection: close comes last,
    // matching one request per connection.
    std::vector<std::pair<std::string, std::string>> headers = {{"User-Agent", "quillet"}};
    headers.insert(headers.end(), request.headers.begin(), request.headers.end());
    headers.emplace_back("Connection", "close");
    const std::string text =
        BuildRequest(request.method, target.authority, target.path, headers, request.body);
    StreamSocket& s = sock.value();
    if (result::Error e = s.SendAll(text, deadline)) {
        return result::Error("http: " + what + ": " + e.Text());
    }
    // ReadAnswer pulls bytes through this callback, with every Receive bounded by the same
    // deadline, and is given the body limit.
    auto answer = ReadAnswer([&](char* buf, size_t n) { return s.Receive(buf, n, deadline); },
                             request.maxBodyBytes);
    if (!answer.ok()) return result::Error("http: " + what + ": " + answer.error().Text());
    // Only the status and body are kept; the answer's headers are dropped.
    HttpResponse resp;
    resp.status = answer->status;
    resp.body = std::move(answer.value().body);
    return resp;
}

}  // namespace

result::Result<HttpResponse> PlainHttpDo(const HttpRequest& request) {
    auto target = ParseTarget(request.url);
    if (!target.ok()) return result::Error("http: " + target.error().Text());
    // An empty method, or one holding a line break or a space, would corrupt the request line, so
    // it is refused before any connection.
    if (request.method.empty() || HasLineBreak(request.method) ||
        request.method.find(' ') != std::string::npos) {
        return result::Error("http: refused request method");
    }
    for (const auto& [name, value] : request.headers) {
        if (HasLineBreak(name) || HasLineBreak(value)) {
            return result::Error("http: refused request header: it holds a line break");
        }
    }
    // A zero or negative total timeout means no limit of the caller's own. The 24-hour ceiling
    // applies instead, and the exchange runs on this thread even for a host name.
    if (request.totalTimeout.count() <= 0) {
        return Exchange(request, target.value(), Clock::now() + kLongestWait);
    }
    const auto deadline = Clock::now() + request.totalTimeout;
    // Every wait on the connection has the deadline; a name lookup has not.
    // A host given by its address needs none, and the exchange runs here.
    if (IsAddress(target->host)) return Exchange(request, target.value(), deadline);
    // Otherwise the exchange runs on a thread of its own, and the caller
    // waits no longer than the limit and a moment for it to end itself.
    auto outcome = RunUntil<result::Result<HttpResponse>>(
        [request, t = target.value(), deadline] { return Exchange(request, t, deadline); },
        deadline + std::chrono::seconds(1));
    // An empty outcome means the exchange had not finished one second past the deadline.
    if (!outcome) return result::Error("http: " + request.method + " " + request.url + ": timeout");
    return std::move(*outcome);
}

}  // namespace quillet::platform
