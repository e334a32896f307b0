// The gzip helpers: whatever goes in must come out of the stream again.
#include <zlib.h>

#include "fuzz/fuzz_support.h"
#include "pkg/nvx_lib/gzip.h"
#include "pkg/platform/crypto.h"

namespace {

// Inflates a whole gzip stream with plain zlib, independent of the helpers under test; any error
// or truncated stream traps.
std::string Gunzip(const std::string& stream) {
    z_stream z{};
    // Adding 16 to MAX_WBITS makes inflate expect a gzip header and trailer, not a zlib one.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) __builtin_trap();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char buf[16384];
    int rc = Z_OK;
    // Output is drained in 16 KiB chunks until inflate stops returning Z_OK, and only Z_STREAM_END
    // counts as success.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) __builtin_trap();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    std::string_view in = fuzz::Text(data, size);
    auto stream = nvx_lib::GzipData(in);
    if (!stream.ok() || Gunzip(stream.value()) != in) __builtin_trap();
    auto text = nvx_lib::GzipString(in);
    // GzipString gives base64 text, so it is decoded before inflating.
    if (text.ok()) {
        std::string bytes;
        if (!platform::crypto::Base64Decode(text.value(), &bytes)) __builtin_trap();
        if (Gunzip(bytes) != in) __builtin_trap();
    } else if (text.value() != in) {
        __builtin_trap();
    }
    return 0;
}
