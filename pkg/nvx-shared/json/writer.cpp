#include "pkg/nvx-shared/json/writer.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/hex_text.h"
#include "pkg/nvx-shared/unicode/utf8.h"

#include <cmath>

namespace quillet::json {

void Writer::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) *out_ += ',';
        first_.back() = false;
    }
}

void Writer::BeginObject() {
    BeforeValue();
    *out_ += '{';
    first_.push_back(true);
}

void Writer::EndObject() {
    *out_ += '}';
    if (!first_.empty()) first_.pop_back();
}

void Writer::BeginArray() {
    BeforeValue();
    *out_ += '[';
    first_.push_back(true);
}

void Writer::EndArray() {
    *out_ += ']';
    if (!first_.empty()) first_.pop_back();
}

void Writer::Key(std::string_view key) {
    BeforeValue();
    AppendQuoted(*out_, key);
    *out_ += ':';
    afterKey_ = true;
}

void Writer::String(std::string_view s) {
    BeforeValue();
    AppendQuoted(*out_, s);
}

void Writer::Int(int64_t v) {
    BeforeValue();
    *out_ += std::to_string(v);
}

void Writer::Uint(uint64_t v) {
    BeforeValue();
    *out_ += std::to_string(v);
}

void Writer::Double(double v) {
    BeforeValue();
    *out_ += NumberText(v);
}

void Writer::Bool(bool v) {
    BeforeValue();
    *out_ += v ? "true" : "false";
}

void Writer::Null() {
    BeforeValue();
    *out_ += "null";
}

void Writer::Raw(std::string_view json) {
    BeforeValue();
    *out_ += json;
}

std::string NumberText(double v) {
    // Non-finite numbers have no JSON form; they are written as 0 rather
    // than producing a document the server cannot read.
    if (!std::isfinite(v)) return "0";
    double a = std::fabs(v);
    if (a != 0 && (a < 1e-6 || a >= 1e21)) {
        // Exponent form with a one-digit negative exponent shortened: 1e-07 -> 1e-7.
        std::string s = gofmt::FormatFloatShortest(v, 'e');
        size_t e = s.find("e-0");
        if (e != std::string::npos && s.size() == e + 4) s.erase(e + 2, 1);
        return s;
    }
    std::string s = gofmt::FormatFloatShortest(v, 'f');
    return s;
}

void AppendQuoted(std::string& out, std::string_view s, bool escapeHtml) {
    out += '"';
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\' &&
                (!escapeHtml || (c != '<' && c != '>' && c != '&'))) {
                out += static_cast<char>(c);
            } else {
                switch (c) {
                    case '"':
                        out += "\\\"";
                        break;
                    case '\\':
                        out += "\\\\";
                        break;
                    case '\n':
                        out += "\\n";
                        break;
                    case '\r':
                        out += "\\r";
                        break;
                    case '\t':
                        out += "\\t";
                        break;
                    case '\b':
                        out += "\\b";
                        break;
                    case '\f':
                        out += "\\f";
                        break;
                    default:
                        out += "\\u00";
                        unicode::AppendHex(out, s.substr(i, 1));
                }
            }
            ++i;
            continue;
        }
        unicode::DecodedRune d = unicode::DecodeRune(s, i);
        if (!d.valid) {
            out += "\\ufffd";  // U+FFFD for this one byte
            ++i;
            continue;
        }
        const char32_t cp = d.rune;
        const size_t len = d.size;
        if (escapeHtml && (cp == 0x2028 || cp == 0x2029)) {
            out += cp == 0x2028 ? "\\u2028" : "\\u2029";
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    out += '"';
}

std::string Quoted(std::string_view s) {
    std::string out;
    AppendQuoted(out, s);
    return out;
}

}  // namespace quillet::json
