/*
 * HTTP/1.1 framing over a receive function the caller supplies. BuildRequest produces the request
 * text. ReadAnswer reads through Input, a buffer that pulls pieces from the connection and hands
 * out lines or exact byte counts. It skips 1xx answers and then picks the body framing: chunked,
 * Content-Length, or reading until the connection closes. Bounds on line length, header bytes and
 * body size limit how much memory a peer can make it use.
 */
#include "pkg/platform/http1.h"

#include <string_view>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::platform {

namespace {

// A field without the blanks and tabs around it and a carriage return left
// at its end.
std::string_view Trim(std::string_view s) {
    // For example " chunked \r" becomes "chunked".
    return unicode::TrimRightChars(unicode::TrimLeftChars(s, " \t"), " \t\r");
}

// Buffered reading from the connection.
class Input {
  public:
    // Only a reference to receive is kept, so the function must outlive the Input; in ReadAnswer
    // it is the caller's argument.
    Input(const ReceiveFn& receive) : receive_(receive) {}

    // One more piece from the connection; false at its end.
    result::Result<bool> Fill() {
        char buf[16384];
        auto n = receive_(buf, sizeof buf);
        if (!n.ok()) return n.error();
        if (n.value() == 0) return false;
        data_.append(buf, n.value());
        return true;
    }
    // A line ending in LF (the line without CR LF); limit bounds its length.
    result::Result<std::string> Line(size_t limit) {
        for (;;) {
            // The search starts at pos_, because bytes before it have already been handed out.
            size_t lf = data_.find('\n', pos_);
            if (lf != std::string::npos) {
                // At most one CR is removed, so "abc\r\r" keeps one CR.
                std::string line(unicode::TrimRightChars(
                    std::string_view(data_).substr(pos_, lf - pos_), "\r", 1));
                pos_ = lf + 1;
                return line;
            }
            // The limit is checked only while no LF is buffered. With limit 2, more than two
            // pending bytes without an LF are an error.
            if (data_.size() - pos_ > limit) return result::Error("HTTP line too long");
            auto more = Fill();
            if (!more.ok()) return more.error();
            if (!more.value()) return result::Error("connection closed inside the HTTP header");
        }
    }
    // Exactly n bytes appended to out.
    result::Error Take(size_t n, std::string& out) {
        // Fill is called until n bytes are buffered; a close before that is an error.
        while (data_.size() - pos_ < n) {
            auto more = Fill();
            if (!more.ok()) return more.error();
            if (!more.value()) return result::Error("connection closed before the end of the body");
        }
        out.append(data_, pos_, n);
        pos_ += n;
        Compact();
        return {};
    }
    // Everything until the connection closes, bounded by limit.
    result::Error Rest(std::string& out, size_t limit) {
        for (;;) {
            out.append(data_, pos_, std::string::npos);
            pos_ = data_.size();
            Compact();
            // The limit is checked after appending, so out can exceed limit by up to one received
            // piece before the error is returned.
            if (out.size() > limit) return result::Error("HTTP body too large");
            auto more = Fill();
            if (!more.ok()) return more.error();
            if (!more.value()) return {};
        }
    }

  private:
    void Compact() {
        // Consumed bytes are erased only after more than 64 KiB have piled up, so small reads do
        // not shift the buffer each time. Resetting pos_ to 0 keeps the indices valid.
        if (pos_ > 65536) {
            data_.erase(0, pos_);
            pos_ = 0;
        }
    }
    const ReceiveFn& receive_;
    std::string data_;
    size_t pos_ = 0;
};

// The sizes and the status code of an answer: digits only, no sign.
constexpr unicode::IntegerForm kDecimal{.sign = unicode::Sign::None};
// Chunk sizes are hexadecimal: "1a" is 26.
constexpr unicode::IntegerForm kChunkSize{.sign = unicode::Sign::None, .base = 16};

// Each chunk is a size line, which may carry ";extensions", followed by that many bytes and an
// empty line. A size of 0 ends the data; trailer lines then follow, up to an empty one.
result::Error ReadChunked(Input& in, std::string& body, size_t maxBody) {
    for (;;) {
        auto line = in.Line(1024);
        if (!line.ok()) return line.error();
        std::string_view sizeText = Trim(line.value());
        size_t semi = sizeText.find(';');
        if (semi != std::string_view::npos) sizeText = Trim(sizeText.substr(0, semi));
        std::optional<uint64_t> n = unicode::ParseInteger<uint64_t>(sizeText, kChunkSize);
        if (!n) return result::Error("malformed HTTP chunk size");
        // body never exceeds maxBody, so the subtraction cannot wrap. The check runs before any
        // data is taken.
        if (*n > maxBody - body.size()) return result::Error("HTTP body too large");
        if (*n == 0) break;
        if (result::Error e = in.Take(*n, body)) return e;
        // Limit 2: the CR LF must follow the data directly. Anything else gives a non-empty line
        // or a too-long error.
        auto end = in.Line(2);
        if (!end.ok()) return end.error();
        if (!end.value().empty()) return result::Error("malformed HTTP chunk end");
    }
    // Trailer lines up to the empty one.
    size_t total = 0;
    for (;;) {
        // Trailer lines are read and thrown away, bounded in total like the header.
        auto line = in.Line(kMaxHeaderBytes);
        if (!line.ok()) return line.error();
        if (line.value().empty()) return {};
        total += line.value().size();
        if (total > kMaxHeaderBytes) return result::Error("HTTP trailer too large");
    }
}

}  // namespace

std::string BuildRequest(const std::string& method, const std::string& host,
                         const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         const std::string& body) {
    // Host always comes first, and the caller's headers follow in order.
    std::string out = method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    // A POST with an empty body still gets "Content-Length: 0".
    if (method != "GET" || !body.empty()) {
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    out += "\r\n";
    out += body;
    return out;
}

result::Result<HttpAnswer> ReadAnswer(const ReceiveFn& receive, size_t maxBody) {
    // Input is local to this one answer, so any bytes buffered past its end are dropped; this fits
    // one request per connection.
    Input in(receive);
    HttpAnswer answer;
    // Informational answers (1xx) come before the real one.
    for (;;) {
        auto status = in.Line(kMaxHeaderBytes);
        if (!status.ok()) return status.error();
        const std::string& s = status.value();
        // The expected form is "HTTP/1.x NNN reason": at least 12 characters, a space at index 8,
        // three digits at 9 to 11, then either the end or a space. For example, "HTTP/1.1 200 OK"
        // gives 200.
        if (s.rfind("HTTP/1.", 0) != 0 || s.size() < 12 || s[8] != ' ') {
            return result::Error("malformed HTTP status line");
        }
        std::optional<uint64_t> code =
            unicode::ParseInteger<uint64_t>(std::string_view(s).substr(9, 3), kDecimal);
        if (!code || (s.size() > 12 && s[12] != ' ')) {
            return result::Error("malformed HTTP status line");
        }
        answer.status = static_cast<int>(*code);
        bool chunked = false;
        bool haveLength = false;
        size_t length = 0;
        size_t headerBytes = 0;
        for (;;) {
            auto line = in.Line(kMaxHeaderBytes);
            if (!line.ok()) return line.error();
            if (line.value().empty()) break;
            headerBytes += line.value().size();
            if (headerBytes > kMaxHeaderBytes) return result::Error("HTTP header too large");
            size_t colon = line.value().find(':');
            if (colon == std::string::npos) return result::Error("malformed HTTP header line");
            std::string name =
                unicode::AsciiLower(Trim(std::string_view(line.value()).substr(0, colon)));
            std::string_view value = Trim(std::string_view(line.value()).substr(colon + 1));
            if (name == "transfer-encoding") {
                // Any value containing "chunked", in either case, turns on chunked reading.
                chunked = unicode::AsciiLower(value).find("chunked") != std::string::npos;
            } else if (name == "content-length") {
                std::optional<uint64_t> n = unicode::ParseInteger<uint64_t>(value, kDecimal);
                // A repeated Content-Length is accepted only if it carries the same value.
                if (!n || (haveLength && *n != length)) {
                    return result::Error("malformed HTTP Content-Length");
                }
                haveLength = true;
                length = *n;
            }
        }
        // For a 1xx answer the headers have already been read, so the loop moves on to the next
        // status line and overwrites status.
        if (answer.status >= 100 && answer.status < 200) continue;
        // 204 and 304 carry no body, so nothing more is read.
        if (answer.status == 204 || answer.status == 304) return answer;
        // Chunked framing takes precedence over a Content-Length sent alongside it.
        if (chunked) {
            if (result::Error e = ReadChunked(in, answer.body, maxBody)) return e;
        } else if (haveLength) {
            if (length > maxBody) return result::Error("HTTP body too large");
            if (result::Error e = in.Take(length, answer.body)) return e;
        } else if (result::Error e = in.Rest(answer.body, maxBody)) {
            return e;
        }
        return answer;
    }
}

}  // namespace quillet::platform
