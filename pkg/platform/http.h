// HTTP(S) client: WinHTTP on Windows (system proxy, system trust store),
// libcurl in the native build. Certificates are always verified; nothing
// turns verification off.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Header names and values, sent in this order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Zero means no limit of that kind.
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds totalTimeout{0};
    // True: straight to the host, never through a proxy.
    bool direct = false;
    // Upper bound of the response body that is kept; a longer body is an error.
    size_t maxBodyBytes = 64u * 1024 * 1024;
};

struct HttpResponse {
    int status = 0;
    // Header names in lower case; repeated headers joined by ", ".
    std::map<std::string, std::string> headers;
    std::string body;
};

// Performs one request. A transport failure (DNS, connect, TLS, time-out) is
// an error; any HTTP status, 5xx included, is a response.
result::Result<HttpResponse> HttpDo(const HttpRequest& request);

// Whether a URL can be sent at all (no blanks or control characters, valid
// percent escapes); an error names what is wrong. HttpDo still refuses what
// its transport cannot reach.
result::Error HttpCheckUrl(const std::string& url);

// The form encoding of one field: name=value with both escaped as a query
// component (blank as "+", every byte outside A-Z a-z 0-9 - _ . ~ as %XX).
std::string FormEncode(const std::string& name, const std::string& value);

}  // namespace quillet::platform
