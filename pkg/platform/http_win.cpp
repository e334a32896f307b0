// WinHTTP implementation of the HTTP client: the system's proxy settings and
// trust store; server certificates are always verified.
#include <windows.h>
// windows.h first
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/platform/bounded_run.h"
#include "pkg/platform/http.h"
#include "pkg/platform/unique_any.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

struct InternetTraits {
    using Type = HINTERNET;
    static Type None() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::WinHttpCloseHandle(h); }
};
using Internet = UniqueAny<InternetTraits>;

result::Error LastError(const std::string& what) {
    DWORD code = ::GetLastError();
    char buf[64];
    std::snprintf(buf, sizeof buf, " (winhttp error %lu)", static_cast<unsigned long>(code));
    std::string detail;
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
            detail = ": timeout";
            break;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
            detail = ": certificate verification failed";
            break;
        case ERROR_WINHTTP_CANNOT_CONNECT:
            detail = ": connection refused";
            break;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            detail = ": name not resolved";
            break;
        default:
            break;
    }
    return result::Error("http: " + what + detail + buf);
}

// Milliseconds left before the deadline, at least 1; -1 (no limit) without one.
int Remaining(std::chrono::steady_clock::time_point deadline, bool limited) {
    if (!limited) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left < 1) return 1;
    if (left > 0x7FFFFFFF) return 0x7FFFFFFF;
    return int(left);
}

void ParseHeaders(const std::string& raw, HttpResponse* resp) {
    size_t pos = raw.find("\r\n");  // skip the status line
    while (pos != std::string::npos && pos < raw.size()) {
        size_t start = pos + 2;
        size_t end = raw.find("\r\n", start);
        std::string line =
            raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
        pos = end;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = unicode::AsciiLower(line.substr(0, colon));
        std::string value = unicode::TrimChars(std::string_view(line).substr(colon + 1), " \t");
        auto [it, fresh] = resp->headers.emplace(name, value);
        if (!fresh) it->second += ", " + value;
    }
}

// One request through WinHTTP, in the order of its steps: the address taken
// apart, the session (the system's proxy unless direct) with its protocols
// and time-outs, the connection and the request with its options, the
// request sent, and the answer's status, headers and body read. A failed step
// ends the exchange with its error; the handles close in reverse order.
class Exchange {
  public:
    explicit Exchange(const HttpRequest& request)
        : request_(request),
          limited_(request.totalTimeout.count() > 0),
          deadline_(std::chrono::steady_clock::now() + request.totalTimeout),
          what_(request.method + " " + request.url) {}

    result::Result<HttpResponse> Run() {
        if (result::Error err = CrackUrl()) return err;
        if (result::Error err = OpenSession()) return err;
        if (result::Error err = OpenRequest()) return err;
        if (result::Error err = Send()) return err;
        HttpResponse resp;
        if (result::Error err = ReadStatus(resp)) return err;
        ReadHeaders(resp);
        if (result::Error err = ReadBody(resp)) return err;
        return resp;
    }

  private:
    // The host, port, scheme and path (with the query) of the address.
    result::Error CrackUrl() {
        std::wstring url = Widen(request_.url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwSchemeLength = DWORD(-1);
        parts.dwHostNameLength = DWORD(-1);
        parts.dwUrlPathLength = DWORD(-1);
        parts.dwExtraInfoLength = DWORD(-1);
        if (!::WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) {
            return LastError(what_ + ": invalid URL");
        }
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
            return result::Error("http: " + what_ + ": unsupported scheme");
        }
        secure_ = parts.nScheme == INTERNET_SCHEME_HTTPS;
        port_ = parts.nPort;
        host_.assign(parts.lpszHostName, parts.dwHostNameLength);
        path_.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
        path_.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path_.empty()) path_ = L"/";
        return result::Error();
    }

    // The system's proxy configuration (falls back to the WinHTTP default
    // proxy on systems without automatic proxy support), unless direct.
    result::Error OpenSession() {
        session_ = Internet(::WinHttpOpen(
            L"quillet",
            request_.direct ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session_ && !request_.direct) {
            session_ = Internet(::WinHttpOpen(L"quillet", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        }
        if (!session_) return LastError(what_ + ": cannot open a session");
        LimitProtocols();
        SetTimeouts();
        return result::Error();
    }

    // TLS 1.2 and later only (1.3 where the system has it).
    void LimitProtocols() {
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
        DWORD with13 = protocols | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
        if (!::WinHttpSetOption(session_.Get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &with13,
                                sizeof with13))
#endif
            ::WinHttpSetOption(session_.Get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                               sizeof protocols);
    }

    // The connect limit within what is left of the overall one; -1 means no
    // limit of that kind (WinHTTP's own defaults would cut a slow answer
    // after 30 seconds).
    void SetTimeouts() {
        int connectMs =
            request_.connectTimeout.count() > 0 ? int(request_.connectTimeout.count()) : -1;
        if (limited_)
            connectMs = connectMs < 0 ? Remaining(deadline_, true)
                                      : std::min(connectMs, Remaining(deadline_, true));
        int other = Remaining(deadline_, limited_);
        ::WinHttpSetTimeouts(session_.Get(), limited_ ? other : 0, connectMs, other, other);
    }

    result::Error OpenRequest() {
        connection_ = Internet(::WinHttpConnect(session_.Get(), host_.c_str(), port_, 0));
        if (!connection_) return LastError(what_ + ": cannot connect");
        DWORD flags = secure_ ? WINHTTP_FLAG_SECURE : 0;
        std::wstring method = Widen(request_.method);
        req_ =
            Internet(::WinHttpOpenRequest(connection_.Get(), method.c_str(), path_.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
        if (!req_) return LastError(what_ + ": cannot build the request");
        // No connection is kept or reused after this request.
        DWORD noKeepAlive = WINHTTP_DISABLE_KEEP_ALIVE;
        ::WinHttpSetOption(req_.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &noKeepAlive,
                           sizeof noKeepAlive);
        // The wait for the answer's headers has a limit of its own (90 seconds
        // by default): it follows the overall limit, or none.
        DWORD responseMs = limited_ ? DWORD(Remaining(deadline_, true)) : INFINITE;
        ::WinHttpSetOption(req_.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs,
                           sizeof responseMs);
        return result::Error();
    }

    // The headers and the body, then the wait for the answer's headers.
    result::Error Send() {
        std::wstring headerText;
        for (const auto& [name, value] : request_.headers) {
            headerText += Widen(name) + L": " + Widen(value) + L"\r\n";
        }
        if (!headerText.empty() &&
            !::WinHttpAddRequestHeaders(req_.Get(), headerText.c_str(), DWORD(headerText.size()),
                                        WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return LastError(what_ + ": bad request header");
        }
        const std::string& body = request_.body;
        if (body.size() > 0xFFFFFFFFu) return result::Error("http: " + what_ + ": body too large");
        LPVOID data = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
        if (!::WinHttpSendRequest(req_.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, data,
                                  DWORD(body.size()), DWORD(body.size()), 0)) {
            return LastError(what_);
        }
        if (!::WinHttpReceiveResponse(req_.Get(), nullptr)) return LastError(what_);
        return result::Error();
    }

    result::Error ReadStatus(HttpResponse& resp) {
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!::WinHttpQueryHeaders(
                req_.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            return LastError(what_ + ": no status");
        }
        resp.status = int(status);
        return result::Error();
    }

    // The raw header block, when the system hands it over.
    void ReadHeaders(HttpResponse& resp) {
        DWORD rawLen = 0;
        ::WinHttpQueryHeaders(req_.Get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                              WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &rawLen,
                              WINHTTP_NO_HEADER_INDEX);
        if (rawLen == 0) return;
        std::wstring raw(rawLen / sizeof(wchar_t) + 1, L'\0');
        if (::WinHttpQueryHeaders(req_.Get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                                  WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &rawLen,
                                  WINHTTP_NO_HEADER_INDEX)) {
            raw.resize(rawLen / sizeof(wchar_t));
            ParseHeaders(Narrow(raw), &resp);
        }
    }

    // Each wait is for what has arrived, not for a full buffer, and never
    // longer than what is left of the overall limit: a server that trickles
    // its answer cannot hold the exchange past it.
    result::Error ReadBody(HttpResponse& resp) {
        char buf[16384];
        while (true) {
            if (limited_) {
                if (std::chrono::steady_clock::now() >= deadline_) {
                    return result::Error("http: " + what_ + ": timeout");
                }
                DWORD ms = DWORD(Remaining(deadline_, true));
                ::WinHttpSetOption(req_.Get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
            }
            DWORD available = 0;
            if (!::WinHttpQueryDataAvailable(req_.Get(), &available))
                return LastError(what_ + ": reading the body");
            if (available == 0) break;
            DWORD got = 0;
            if (!::WinHttpReadData(req_.Get(), buf, std::min<DWORD>(available, sizeof buf), &got))
                return LastError(what_ + ": reading the body");
            if (got == 0) break;
            const size_t max = request_.maxBodyBytes;
            if (got > max - std::min(max, resp.body.size())) {
                return result::Error("http: " + what_ + ": response body too large");
            }
            resp.body.append(buf, got);
        }
        return result::Error();
    }

    const HttpRequest& request_;
    const bool limited_;
    const std::chrono::steady_clock::time_point deadline_;
    const std::string what_;
    std::wstring host_, path_;
    INTERNET_PORT port_ = 0;
    bool secure_ = false;
    Internet session_, connection_, req_;
};

}  // namespace

result::Result<HttpResponse> HttpDo(const HttpRequest& request) {
    if (request.totalTimeout.count() <= 0) return Exchange(request).Run();
    // WinHTTP bounds each receive, not a whole answer: a server that trickles
    // its headers a byte at a time would hold a blocking call for as long as
    // it likes. The caller waits no longer than the limit, and a moment for
    // the exchange to end itself.
    const auto deadline = std::chrono::steady_clock::now() + request.totalTimeout;
    auto outcome = RunUntil<result::Result<HttpResponse>>(
        [request] { return Exchange(request).Run(); }, deadline + std::chrono::seconds(1));
    if (!outcome) return result::Error("http: " + request.method + " " + request.url + ": timeout");
    return std::move(*outcome);
}

}  // namespace quillet::platform
