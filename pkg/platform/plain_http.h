// Plain HTTP over a TCP connection of its own: no TLS, no proxy, one request
// per connection. For services on the local link that are never reached
// through a proxy, such as a cloud's instance metadata; it needs neither the
// system's HTTP stack nor its proxy discovery.
#pragma once

#include "pkg/platform/http.h"

namespace quillet::platform {

// Performs one request to an http:// URL. The request's direct flag plays no
// part (there is never a proxy); its limits, headers and body bound apply as
// in HttpDo. A transport failure or a malformed answer is an error, any
// status a response (its headers are not kept).
result::Result<HttpResponse> PlainHttpDo(const HttpRequest& request);

}  // namespace quillet::platform
