// The platform-independent part of the crypto layer: Base64, PEM framing and
// the CFB mode over the block cipher.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/crypto.h"

namespace quillet::platform::crypto {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string Base64Encode(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    out.assign(data);
    Base64InPlace(out);
    return out;
}

std::string Base64Encode(std::span<const uint8_t> data) {
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void Base64InPlace(std::string& data, size_t from) {
    if (from > data.size()) from = data.size();
    const size_t n = data.size() - from;
    data.resize(from + (n + 2) / 3 * 4);
    char* base = data.data() + from;
    // From the last group back to the first: a group's text starts at or
    // after its bytes, so no byte is overwritten before it is read.
    for (size_t g = (n + 2) / 3; g-- > 0;) {
        const size_t at = 3 * g, left = n - at;
        const uint32_t b0 = uint8_t(base[at]);
        const uint32_t b1 = left > 1 ? uint8_t(base[at + 1]) : 0;
        const uint32_t b2 = left > 2 ? uint8_t(base[at + 2]) : 0;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        char* o = base + 4 * g;
        o[0] = kAlphabet[(v >> 18) & 63];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        o[3] = left > 2 ? kAlphabet[v & 63] : '=';
    }
}

bool Base64Decode(std::string_view text, std::string* out) {
    out->clear();
    if (text.size() % 4 != 0) return false;
    out->reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int d = 0;
            if (k >= 4 - pad) {
                d = 0;
            } else {
                d = DecodeChar(static_cast<unsigned char>(text[i + k]));
                if (d < 0) return false;
            }
            v = (v << 6) | uint32_t(d);
        }
        // Bits below the last character must be zero (canonical encoding).
        if (pad == 2 && (v & 0xFFFF) != 0) return false;
        if (pad == 1 && (v & 0xFF) != 0) return false;
        out->push_back(char((v >> 16) & 0xFF));
        if (pad < 2) out->push_back(char((v >> 8) & 0xFF));
        if (pad < 1) out->push_back(char(v & 0xFF));
    }
    return true;
}

namespace {

constexpr std::string_view kPemBegin = "-----BEGIN ";
constexpr std::string_view kPemEnd = "-----END ";
constexpr std::string_view kPemDashes = "-----";

// The type of the marker whose type starts at start: the text up to the next
// "-----" on the same line. Each scan stops at the next marker's dashes at
// the latest, so reading every marker of a text is linear.
std::optional<std::string_view> MarkerType(std::string_view text, size_t start) {
    for (size_t i = start; i < text.size() && text[i] != '\n'; ++i) {
        if (text.compare(i, kPemDashes.size(), kPemDashes) == 0) {
            return text.substr(start, i - start);
        }
    }
    return std::nullopt;
}

}  // namespace

// One pass finds every BEGIN line and every END marker; the blocks are then
// tried in order, each body decoded at most once, so the scan is linear in
// the length of the text.
bool FirstPemBlock(std::string_view text, std::string* der, std::string* type) {
    struct Begin {
        size_t at;
        std::string_view type;
        size_t bodyStart;
    };
    std::vector<Begin> begins;
    for (size_t b = text.find(kPemBegin); b != std::string_view::npos;
         b = text.find(kPemBegin, b + 1)) {
        if (b != 0 && text[b - 1] != '\n') continue;  // the marker must start a line
        size_t typeStart = b + kPemBegin.size();
        if (auto t = MarkerType(text, typeStart)) {
            begins.push_back({b, *t, typeStart + t->size() + kPemDashes.size()});
        }
    }
    if (begins.empty()) return false;
    std::map<std::string_view, std::vector<size_t>> ends;  // END markers by type, in order
    for (size_t e = text.find(kPemEnd); e != std::string_view::npos;
         e = text.find(kPemEnd, e + 1)) {
        if (auto t = MarkerType(text, e + kPemEnd.size())) ends[*t].push_back(e);
    }
    size_t resume = 0;  // blocks that start before this were inside a failed one
    for (size_t k = 0; k < begins.size(); ++k) {
        const Begin& b = begins[k];
        if (b.at < resume) continue;
        auto list = ends.find(b.type);
        if (list == ends.end()) continue;
        auto e = std::lower_bound(list->second.begin(), list->second.end(), b.bodyStart);
        if (e == list->second.end()) continue;
        size_t after = *e + kPemEnd.size() + b.type.size() + kPemDashes.size();
        // A body that holds the next BEGIN line holds dashes: it cannot decode.
        if (k + 1 < begins.size() && begins[k + 1].at < *e) {
            resume = after;
            continue;
        }
        std::string body;
        for (char c : text.substr(b.bodyStart, *e - b.bodyStart)) {
            if (!IsBlank(c)) body += c;
        }
        std::string bytes;
        if (body.find(':') == std::string::npos && Base64Decode(body, &bytes)) {
            *der = std::move(bytes);
            if (type) *type = std::string(b.type);
            return true;
        }
        resume = after;
    }
    return false;
}

namespace {

// One DER element at *pos (single-byte tag, definite length); its content.
bool DerElement(std::string_view der, size_t* pos, uint8_t tag, std::string_view* content) {
    if (*pos >= der.size() || uint8_t(der[*pos]) != tag) return false;
    size_t p = *pos + 1;
    if (p >= der.size()) return false;
    size_t len = uint8_t(der[p++]);
    if (len & 0x80) {
        size_t n = len & 0x7F;
        if (n == 0 || n > 4 || n > der.size() - p) return false;
        len = 0;
        for (size_t i = 0; i < n; ++i) len = (len << 8) | uint8_t(der[p++]);
    }
    if (len > der.size() - p) return false;
    *content = der.substr(p, len);
    *pos = p + len;
    return true;
}

// The magnitude of a DER INTEGER without its leading zero bytes; false when
// it is negative.
bool PositiveMagnitude(std::string_view integer, std::string_view* magnitude) {
    if (integer.empty() || (uint8_t(integer[0]) & 0x80)) return false;
    size_t i = 0;
    while (i < integer.size() && integer[i] == 0) ++i;
    *magnitude = integer.substr(i);
    return !magnitude->empty();
}

// The contents of the algorithm and of the key of a SubjectPublicKeyInfo:
// SEQUENCE { SEQUENCE { algorithm }, BIT STRING { key } }.
bool SpkiParts(std::string_view spki, std::string_view* algorithm, std::string_view* bits) {
    std::string_view info;
    size_t pos = 0;
    if (!DerElement(spki, &pos, 0x30, &info)) return false;
    pos = 0;
    return DerElement(info, &pos, 0x30, algorithm) && DerElement(info, &pos, 0x03, bits);
}

// The INTEGER contents of the modulus and the exponent of an RSA key, whose
// bit string holds SEQUENCE { INTEGER n, INTEGER e }.
bool RsaIntegers(std::string_view spki, std::string_view* n, std::string_view* e) {
    std::string_view algorithm, bits, key;
    if (!SpkiParts(spki, &algorithm, &bits)) return false;
    if (bits.empty() || bits[0] != 0) return false;
    bits.remove_prefix(1);
    size_t pos = 0;
    if (!DerElement(bits, &pos, 0x30, &key)) return false;
    pos = 0;
    return DerElement(key, &pos, 0x02, n) && DerElement(key, &pos, 0x02, e);
}

}  // namespace

result::Result<bool> SpkiHoldsRsaKey(std::string_view spki) {
    const result::Error bad("x509: failed to parse public key");
    std::string_view algorithm, bits, oid;
    size_t pos = 0;
    if (!SpkiParts(spki, &algorithm, &bits) || !DerElement(algorithm, &pos, 0x06, &oid)) {
        return bad;
    }
    // 1.2.840.113549.1.1.1
    return oid == std::string_view("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9);
}

bool RsaKeyMagnitudes(std::string_view spki, std::string_view* modulus,
                      std::string_view* exponent) {
    std::string_view n, e;
    return RsaIntegers(spki, &n, &e) && PositiveMagnitude(n, modulus) &&
           PositiveMagnitude(e, exponent);
}

result::Error CheckRsaPublicKey(std::string_view spki) {
    const result::Error malformed("x509: malformed RSA public key");
    std::string_view n, e;
    if (!RsaIntegers(spki, &n, &e)) return malformed;
    std::string_view modulus, exponent;
    if (!PositiveMagnitude(n, &modulus)) {
        return result::Error("x509: RSA modulus is not a positive number");
    }
    size_t modulusBits = (modulus.size() - 1) * 8;
    for (unsigned top = uint8_t(modulus[0]); top; top >>= 1) ++modulusBits;
    if (modulusBits < 2048) {
        return result::Error("x509: RSA modulus of " + std::to_string(modulusBits) +
                             " bits is shorter than 2048 bits");
    }
    if (!PositiveMagnitude(e, &exponent)) {
        return result::Error("x509: RSA public exponent is not a positive number");
    }
    if ((uint8_t(exponent.back()) & 1) == 0 || (exponent.size() == 1 && exponent[0] < 3)) {
        return result::Error("x509: RSA public exponent must be odd and at least 3");
    }
    return {};
}

namespace {

// CFB over data in place; the register is fed back from the ciphertext,
// which is the output when encrypting and the input when decrypting.
result::Error CfbInPlace(const Aes256& aes, std::string_view iv, std::span<char> data,
                         bool decrypt) {
    if (iv.size() != 16) return result::Error("crypto: CFB IV must be 16 bytes");
    std::string feedback(iv);
    for (size_t pos = 0; pos < data.size(); pos += 16) {
        auto ks = aes.EncryptBlocks(feedback);
        if (!ks.ok()) return ks.error();
        const size_t n = data.size() - pos < 16 ? data.size() - pos : 16;
        // Full 128-bit feedback: the next register is this ciphertext block.
        if (decrypt && n == 16) feedback.assign(data.data() + pos, 16);
        for (size_t k = 0; k < n; ++k) data[pos + k] = char(data[pos + k] ^ ks.value()[k]);
        if (!decrypt && n == 16) feedback.assign(data.data() + pos, 16);
    }
    return {};
}

result::Result<std::string> Cfb(const Aes256& aes, std::string_view iv, std::string_view in,
                                bool decrypt) {
    std::string out(in);
    if (result::Error err = CfbInPlace(aes, iv, out, decrypt)) return err;
    return out;
}

}  // namespace

result::Result<std::string> AesCfbEncrypt(const Aes256& aes, std::string_view iv,
                                          std::string_view plain) {
    return Cfb(aes, iv, plain, false);
}

result::Result<std::string> AesCfbDecrypt(const Aes256& aes, std::string_view iv,
                                          std::string_view cipher) {
    return Cfb(aes, iv, cipher, true);
}

result::Error AesCfbEncryptInPlace(const Aes256& aes, std::string_view iv, std::span<char> data) {
    return CfbInPlace(aes, iv, data, false);
}

}  // namespace quillet::platform::crypto
