// libcurl implementation of the HTTP client (native build).
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/platform/http.h"
#include "pkg/platform/unique_any.h"

namespace quillet::platform {

namespace {

using Easy = UniqueAny<FreedPointerTraits<CURL, &curl_easy_cleanup>>;
using HeaderList = UniqueAny<FreedPointerTraits<curl_slist, &curl_slist_free_all>>;

// tooLong records that OnBody refused data, so HttpDo can report the size limit rather than
// libcurl's write error.
struct Sink {
    HttpResponse* resp;
    size_t max;
    bool tooLong = false;
};

// Returning less than len makes libcurl abort the transfer. The min keeps the remaining room from
// going below zero. With max 10, 8 bytes held and 5 arriving, 5 is more than 2, so the data is
// refused.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t len = size * n;
    if (len > sink->max - std::min(sink->max, sink->resp->body.size())) {
        sink->tooLong = true;
        return 0;
    }
    sink->resp->body.append(data, len);
    return len;
}

// Called once per header line, including status lines and the blank line at the end. Clearing on
// each status line keeps only the final response's headers after a redirect.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* resp = static_cast<HttpResponse*>(user);
    std::string line(data, size * n);
    // A new status line (after a redirect or 100-continue) starts a new set.
    if (line.rfind("HTTP/", 0) == 0) {
        resp->headers.clear();
        return size * n;
    }
    size_t colon = line.find(':');
    // Lines without a colon, such as the blank CR LF, are skipped but still reported as consumed.
    if (colon == std::string::npos) return size * n;
    std::string name = unicode::AsciiLower(line.substr(0, colon));
    std::string value = unicode::TrimAsciiSpace(std::string_view(line).substr(colon + 1));
    auto [it, fresh] = resp->headers.emplace(name, value);
    // For example, values "a" and then "b" under one name become "a, b".
    if (!fresh) it->second += ", " + value;
    return size * n;
}

}  // namespace

result::Result<HttpResponse> HttpDo(const HttpRequest& request) {
    static std::once_flag once;
    // call_once runs global initialisation exactly once, even when threads call HttpDo
    // concurrently.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Each request gets its own handle, which is cleaned up on every return path.
    const Easy curl(curl_easy_init());
    if (!curl) return result::Error("http: cannot create a client");
    CURL* c = curl.Get();
    HttpResponse resp;
    Sink sink{&resp, request.maxBodyBytes};
    HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        // In libcurl, "name;" sends a header with an empty value, whereas "name:" with no value
        // would remove that header.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* next = curl_slist_append(headers.Get(), line.c_str());
        if (!next) return result::Error("http: cannot add a header");
        // The list held so far is the head of next: given over, not freed.
        (void)headers.Release();
        headers.Reset(next);
    }
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // NOSIGNAL stops libcurl from using signals for its time-outs, which matters in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (request.direct) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // Each connection is closed after its transfer and never reused.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // Value 2 requires the certificate to match the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    if (request.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method != "HEAD") {
            // Only a pointer to the body is passed, and request stays alive for the whole call.
            // The explicit size sends any NUL bytes as well.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        } else {
            // NOBODY keeps libcurl from waiting for a body after a HEAD.
            curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        }
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.Get());
    // Zero leaves libcurl's own defaults in place.
    if (request.connectTimeout.count() > 0) {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeout.count()));
    }
    if (request.totalTimeout.count() > 0) {
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.totalTimeout.count()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &resp);
    CURLcode rc = curl_easy_perform(c);
    // Checked before rc, because a refused body also makes rc a write error.
    if (sink.tooLong) return result::Error("http: response body too large");
    if (rc != CURLE_OK) {
        return result::Error(std::string("http: ") + request.method + " " + request.url + ": " +
                             curl_easy_strerror(rc));
    }
    long status = 0;
    // After redirects, this is the code of the last response.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    resp.status = int(status);
    return resp;
}

}  // namespace quillet::platform
