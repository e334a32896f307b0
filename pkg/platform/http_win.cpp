// WinHTTP implementation of the HTTP client: the system's proxy settings and
// trust store; server certificates are always verified.
#include <windows.h>
// windows.h first
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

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

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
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
        std::string name = Lower(line.substr(0, colon));
        size_t v = line.find_first_not_of(" \t", colon + 1);
        std::string value = v == std::string::npos ? "" : line.substr(v);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        auto [it, fresh] = resp->headers.emplace(name, value);
        if (!fresh) it->second += ", " + value;
    }
}

result::Result<HttpResponse> Exchange(const HttpRequest& request) {
    const bool limited = request.totalTimeout.count() > 0;
    const auto deadline = std::chrono::steady_clock::now() + request.totalTimeout;
    const std::string what = request.method + " " + request.url;

    std::wstring url = Widen(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = DWORD(-1);
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    if (!::WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) {
        return LastError(what + ": invalid URL");
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return result::Error("http: " + what + ": unsupported scheme");
    }
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    // The system's proxy configuration (falls back to the WinHTTP default
    // proxy on systems without automatic proxy support), unless direct.
    Internet session(::WinHttpOpen(
        L"quillet",
        request.direct ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session && !request.direct) {
        session = Internet(::WinHttpOpen(L"quillet", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session) return LastError(what + ": cannot open a session");
    // TLS 1.2 and later only (1.3 where the system has it).
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
    DWORD with13 = protocols | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!::WinHttpSetOption(session.Get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &with13, sizeof with13))
#endif
        ::WinHttpSetOption(session.Get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                           sizeof protocols);

    int connectMs = request.connectTimeout.count() > 0 ? int(request.connectTimeout.count()) : -1;
    if (limited)
        connectMs = connectMs < 0 ? Remaining(deadline, true)
                                  : std::min(connectMs, Remaining(deadline, true));
    int other = Remaining(deadline, limited);
    // -1 means no limit of that kind (WinHTTP's own defaults would cut a
    // slow answer after 30 seconds).
    ::WinHttpSetTimeouts(session.Get(), limited ? other : 0, connectMs, other, other);

    Internet connection(::WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0));
    if (!connection) return LastError(what + ": cannot connect");
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    std::wstring method = Widen(request.method);
    Internet req(::WinHttpOpenRequest(connection.Get(), method.c_str(), path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!req) return LastError(what + ": cannot build the request");
    // No connection is kept or reused after this request.
    DWORD noKeepAlive = WINHTTP_DISABLE_KEEP_ALIVE;
    ::WinHttpSetOption(req.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &noKeepAlive, sizeof noKeepAlive);
    // The wait for the answer's headers has a limit of its own (90 seconds by
    // default): it follows the overall limit, or none.
    DWORD responseMs = limited ? DWORD(Remaining(deadline, true)) : INFINITE;
    ::WinHttpSetOption(req.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs,
                       sizeof responseMs);

    std::wstring headerText;
    for (const auto& [name, value] : request.headers) {
        headerText += Widen(name) + L": " + Widen(value) + L"\r\n";
    }
    if (!headerText.empty() &&
        !::WinHttpAddRequestHeaders(req.Get(), headerText.c_str(), DWORD(headerText.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
        return LastError(what + ": bad request header");
    }
    if (request.body.size() > 0xFFFFFFFFu)
        return result::Error("http: " + what + ": body too large");
    LPVOID body =
        request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data());
    if (!::WinHttpSendRequest(req.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body,
                              DWORD(request.body.size()), DWORD(request.body.size()), 0)) {
        return LastError(what);
    }
    if (!::WinHttpReceiveResponse(req.Get(), nullptr)) return LastError(what);

    HttpResponse resp;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(req.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return LastError(what + ": no status");
    }
    resp.status = int(status);
    DWORD rawLen = 0;
    ::WinHttpQueryHeaders(req.Get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                          WINHTTP_NO_OUTPUT_BUFFER, &rawLen, WINHTTP_NO_HEADER_INDEX);
    if (rawLen > 0) {
        std::wstring raw(rawLen / sizeof(wchar_t) + 1, L'\0');
        if (::WinHttpQueryHeaders(req.Get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                                  WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &rawLen,
                                  WINHTTP_NO_HEADER_INDEX)) {
            raw.resize(rawLen / sizeof(wchar_t));
            ParseHeaders(Narrow(raw), &resp);
        }
    }

    // Each wait is for what has arrived, not for a full buffer, and never
    // longer than what is left of the overall limit: a server that trickles
    // its answer cannot hold the exchange past it.
    char buf[16384];
    while (true) {
        if (limited) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return result::Error("http: " + what + ": timeout");
            }
            DWORD ms = DWORD(Remaining(deadline, true));
            ::WinHttpSetOption(req.Get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
        }
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(req.Get(), &available))
            return LastError(what + ": reading the body");
        if (available == 0) break;
        DWORD got = 0;
        if (!::WinHttpReadData(req.Get(), buf, std::min<DWORD>(available, sizeof buf), &got))
            return LastError(what + ": reading the body");
        if (got == 0) break;
        if (got > request.maxBodyBytes - std::min(request.maxBodyBytes, resp.body.size())) {
            return result::Error("http: " + what + ": response body too large");
        }
        resp.body.append(buf, got);
    }
    return resp;
}

}  // namespace

result::Result<HttpResponse> HttpDo(const HttpRequest& request) {
    if (request.totalTimeout.count() <= 0) return Exchange(request);
    // WinHTTP bounds each receive, not a whole answer: a server that trickles
    // its headers a byte at a time would hold a blocking call for as long as
    // it likes. The caller waits no longer than the limit, and a moment for
    // the exchange to end itself.
    const auto deadline = std::chrono::steady_clock::now() + request.totalTimeout;
    auto outcome = RunUntil<result::Result<HttpResponse>>([request] { return Exchange(request); },
                                                          deadline + std::chrono::seconds(1));
    if (!outcome) return result::Error("http: " + request.method + " " + request.url + ": timeout");
    return std::move(*outcome);
}

}  // namespace quillet::platform
