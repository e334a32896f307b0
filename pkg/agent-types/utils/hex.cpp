/*
 * Byte-order and digest helpers over hexadecimal text. LittleEndian decodes hex, reverses the
 * bytes and encodes them again. SwapGuidGroups turns the first three groups of a GUID, through
 * platform/guid_text.h when the five groups parse and through LittleEndian otherwise. StringToMD5
 * feeds the text to the local Md5 class, whose Update collects 64-byte blocks and whose Final
 * pads, compresses the last block and writes the digest; Final changes the state, so each object
 * yields one digest.
 */
#include "pkg/agent-types/utils/hex.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/hex_text.h"
#include "pkg/platform/guid_text.h"

namespace quillet::utils {

namespace {

// MD5 as RFC 1321 describes it.
class Md5 {
  public:
    // Bytes go into buf_ one at a time, and each full buffer is compressed and then restarted, so
    // fill_ stays below 64 between calls.
    void Update(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            buf_[fill_++] = p[i];
            if (fill_ == 64) {
                Block(buf_);
                fill_ = 0;
            }
        }
        length_ += n;
    }
    void Final(uint8_t out[16]) {
        // The bit length is taken before padding, because the Update calls below also add to
        // length_.
        uint64_t bits = length_ * 8;
        static const uint8_t pad = 0x80;
        static const uint8_t zero = 0;
        // The 0x80 byte and the zeros bring the buffer to 56 bytes, leaving 8 bytes for the
        // length. With 55 input bytes one block suffices. With 56 bytes the 0x80 lands at 56, so
        // the zeros wrap through a full block first.
        Update(&pad, 1);
        while (fill_ != 56) Update(&zero, 1);
        uint8_t len[8];
        for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
        // Writing the little-endian length brings fill_ to 64, which compresses the final block.
        Update(len, 8);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<uint8_t>(h_[i] >> (8 * j));
        }
    }

  private:
    // S holds only values from 4 to 23, so neither shift reaches 32.
    static uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
    void Block(const uint8_t* p) {
        static const uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
            0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
            0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
            0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
            0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
            0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
            0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
            0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
            0xeb86d391};
        static const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            m[i] = uint32_t{p[i * 4]} | uint32_t{p[i * 4 + 1]} << 8 | uint32_t{p[i * 4 + 2]} << 16 |
                   uint32_t{p[i * 4 + 3]} << 24;
        }
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
        // Each of the four rounds of 16 steps has its own mixing function and its own order g of
        // message words. Only the new b is computed; the other three values rotate.
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            uint32_t t = d;
            d = c;
            c = b;
            b = b + Rotl(a + f + K[i] + m[g], S[i]);
            a = t;
        }
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
    }

    uint32_t h_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint8_t buf_[64] = {};
    size_t fill_ = 0;
    uint64_t length_ = 0;
};

}  // namespace

std::string LittleEndian(std::string_view hex, bool twoBytes) {
    std::optional<std::string> bytes = unicode::DecodeHex(hex);
    if (!bytes) return {};
    // Keeping the last two reversed bytes takes the first two input bytes swapped: "a1b2c3d4"
    // reversed is d4c3b2a1, whose last two bytes give "b2a1".
    std::reverse(bytes->begin(), bytes->end());
    if (twoBytes) {
        if (bytes->size() < 2) return {};
        return unicode::EncodeHex(std::string_view(*bytes).substr(bytes->size() - 2));
    }
    return unicode::EncodeHex(*bytes);
}

std::vector<std::string> SwapGuidGroups(std::vector<std::string> groups) {
    constexpr size_t kTurned = 3;
    if (groups.size() == 5) {
        // A failed GUID parse, from a wrong group length or a non-hex digit, drops to the
        // per-group path below.
        if (auto bytes = platform::GuidBytes(Join(groups, "-"), platform::GuidOrder::Mixed)) {
            std::vector<std::string> turned =
                Split(platform::GuidText(*bytes, platform::GuidOrder::InOrder), "-");
            // Only the first three groups are replaced, so the last two keep their input case.
            for (size_t i = 0; i < kTurned; ++i) groups[i] = std::move(turned[i]);
            return groups;
        }
    }
    for (size_t i = 0; i < groups.size() && i < kTurned; ++i) {
        // Group 0 is reversed whole, while groups 1 and 2 keep only their swapped first two bytes.
        // A group that is not hex becomes empty.
        groups[i] = LittleEndian(groups[i], i > 0);
    }
    return groups;
}

std::string StringToMD5(std::string_view text) {
    Md5 md5;
    md5.Update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint8_t digest[16];
    md5.Final(digest);
    return unicode::EncodeHex(std::string_view(reinterpret_cast<const char*>(digest), 16));
}

}  // namespace quillet::utils
