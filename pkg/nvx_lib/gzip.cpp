/*
 * Compresses bytes into a gzip stream with zlib and writes debug log lines in their shorter form:
 * WriteToLogText calls GzipString, which Base64-encodes GzipData's output only when that is no
 * longer than the text.
 */
#include "pkg/nvx_lib/gzip.h"

#include <zlib.h>

#include "pkg/platform/crypto.h"
#include "pkg/platform/unique_any.h"

namespace quillet::nvx_lib {

namespace {

// A stream set up by deflateInit2, ended by deflateEnd.
using DeflateStream = platform::UniqueAny<platform::FreedPointerTraits<z_stream, &deflateEnd>>;

}  // namespace

result::Result<std::string> GzipData(std::string_view data) {
    z_stream z{};
    // 15 window bits plus 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return result::Error("gzip: cannot set up compression");
    }
    // From here deflateEnd runs on every return, the error returns included.
    const DeflateStream stream(&z);
    std::string out;
    char buf[16384];
    size_t pos = 0;
    int rc = Z_OK;
    do {
        // avail_in is a zlib uInt, so input goes in pieces of at most 1 GiB; an empty input still
        // makes one pass, which finishes the stream.
        size_t chunk = std::min<size_t>(data.size() - pos, 1u << 30);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
        z.avail_in = uInt(chunk);
        pos += chunk;
        // Only the last piece asks deflate to finish and write the gzip trailer.
        int flush = pos == data.size() ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may have more to write, so the call repeats until
        // some room is left.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) return result::Error("gzip: compression failed");
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    } while (pos < data.size());
    if (rc != Z_STREAM_END) return result::Error("gzip: compression did not finish");
    return out;
}

result::Result<std::string> GzipString(std::string_view text) {
    auto gz = GzipData(text);
    if (!gz.ok()) return result::Result<std::string>(std::string(text), gz.error());
    std::string b64 = platform::crypto::Base64Encode(gz.value());
    // The comparison uses the Base64 length, a third larger than the gzip bytes, since that is
    // what gets logged.
    if (b64.size() > text.size()) {
        return result::Result<std::string>(std::string(text), result::Error("no gzip"));
    }
    return b64;
}

void WriteToLogText(const nvxlogger::Logger& logger, const std::source_location& loc,
                    const std::string& text) {
    if (!logger || !logger->IsDebugLogging()) return;
    auto gz = GzipString(text);
    if (gz.ok()) {
        logger->Queue(nvxlogger::EventLevel::Debug, loc, "gCommand: " + gz.value());
    } else {
        logger->Queue(nvxlogger::EventLevel::Debug, loc, text);
    }
}

}  // namespace quillet::nvx_lib
