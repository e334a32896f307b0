// HTTP/1.1 over a plain stream connection: one request per connection, and a
// bounded reader of the answer (Content-Length, chunked, or read to the close
// of the connection).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// The request text of method on path. A GET without a body carries no
// Content-Length; every other request does. Names and values are sent as
// given: the caller checks them for line breaks.
std::string BuildRequest(const std::string& method, const std::string& host,
                         const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         const std::string& body);

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// Reads up to size bytes into a buffer; 0 when the peer closed the connection.
using ReceiveFn = std::function<result::Result<size_t>(char* buffer, size_t size)>;

inline constexpr size_t kMaxHeaderBytes = 64 * 1024;
inline constexpr size_t kDefaultMaxBody = 256u * 1024 * 1024;

// Reads one answer. Headers over kMaxHeaderBytes, a body over maxBody, a
// malformed status line, length or chunk, and a connection closed before the
// announced end are errors.
result::Result<HttpAnswer> ReadAnswer(const ReceiveFn& receive, size_t maxBody = kDefaultMaxBody);

}  // namespace quillet::platform
