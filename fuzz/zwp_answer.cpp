// The answers of the local discovery service: the HTTP/1.1 answer as it
// arrives (in pieces of the sizes the first byte picks), then its body read
// as every record the service sends.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "pkg/platform/http1.h"
#include "pkg/zwp/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    if (size == 0) return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    std::string_view rest = fuzz::Text(data + 1, size - 1);
    auto receive = [&](char* buffer, size_t room) -> result::Result<size_t> {
        size_t n = std::min({room, piece, rest.size()});
        std::copy_n(rest.data(), n, buffer);
        rest.remove_prefix(n);
        return n;
    };
    auto answer = platform::ReadAnswer(receive, 1 << 20);
    const std::string body =
        answer.ok() ? answer->body : std::string(fuzz::Text(data + 1, size - 1));
    bool listed = false;
    (void)zwp::DecodeRunResults(body, &listed);
    (void)zwp::DecodeRunResult(body);
    (void)zwp::DecodeLegacyList(body);
    (void)zwp::DecodeServiceError(body);
    return 0;
}
