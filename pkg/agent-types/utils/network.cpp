#include "pkg/agent-types/utils/network.h"

#include <cstdio>

#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/hex_digit.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::utils {

namespace {

std::optional<std::array<uint8_t, 4>> ParseIPv4(std::string_view s) {
    std::array<uint8_t, 4> out{};
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= s.size() || s[pos] != '.') return std::nullopt;
            ++pos;
        }
        const size_t start = pos;
        while (pos < s.size() && unicode::AsciiDigit(s[pos]) && pos - start < 3) ++pos;
        const size_t n = pos - start;
        const std::optional<int> v =
            unicode::ParseInteger<int>(s.substr(start, n), {.sign = unicode::Sign::None});
        if (!v || *v > 255 || (n > 1 && s[start] == '0')) return std::nullopt;
        out[part] = static_cast<uint8_t>(*v);
    }
    if (pos != s.size()) return std::nullopt;
    return out;
}

std::optional<IPBytes> ParseIPv6(std::string_view s) {
    IPBytes ip{};
    int ellipsis = -1;
    size_t i = 0;
    size_t n = 0;  // bytes written
    if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
        ellipsis = 0;
        i = 2;
        if (i == s.size()) return ip;
    }
    while (n < 16) {
        const size_t start = i;
        while (i < s.size() && unicode::HexDigit(s[i]) >= 0 && i - start < 4) ++i;
        if (i == start) return std::nullopt;
        if (i < s.size() && s[i] == '.') {
            // An IPv4 tail takes the last four bytes.
            if (ellipsis < 0 && n != 12) return std::nullopt;
            if (n + 4 > 16) return std::nullopt;
            auto v4 = ParseIPv4(s.substr(start));
            if (!v4) return std::nullopt;
            for (int k = 0; k < 4; ++k) ip[n + k] = (*v4)[k];
            n += 4;
            i = s.size();
            break;
        }
        if (i < s.size() && unicode::HexDigit(s[i]) >= 0)
            return std::nullopt;  // more than four digits
        const std::optional<int> v = unicode::ParseInteger<int>(
            s.substr(start, i - start), {.sign = unicode::Sign::None, .base = 16});
        if (!v) return std::nullopt;
        ip[n] = static_cast<uint8_t>(*v >> 8);
        ip[n + 1] = static_cast<uint8_t>(*v);
        n += 2;
        if (i == s.size()) break;
        if (s[i] != ':' || i + 1 == s.size()) return std::nullopt;
        ++i;
        if (s[i] == ':') {
            if (ellipsis >= 0) return std::nullopt;
            ellipsis = static_cast<int>(n);
            ++i;
            if (i == s.size()) break;
        }
    }
    if (i != s.size()) return std::nullopt;
    if (n < 16) {
        if (ellipsis < 0) return std::nullopt;
        size_t shift = 16 - n;
        for (int k = static_cast<int>(n) - 1; k >= ellipsis; --k) ip[k + shift] = ip[k];
        for (size_t k = static_cast<size_t>(ellipsis); k < static_cast<size_t>(ellipsis) + shift;
             ++k) {
            ip[k] = 0;
        }
    } else if (ellipsis >= 0) {
        return std::nullopt;
    }
    return ip;
}

bool IsV4Mapped(const IPBytes& ip) {
    for (int i = 0; i < 10; ++i) {
        if (ip[i] != 0) return false;
    }
    return ip[10] == 0xff && ip[11] == 0xff;
}

}  // namespace

std::optional<IPBytes> ParseIP(std::string_view text) {
    for (char c : text) {
        if (c == ':') return ParseIPv6(text);
        if (c == '.') break;
    }
    auto v4 = ParseIPv4(text);
    if (!v4) return std::nullopt;
    IPBytes ip{};
    ip[10] = ip[11] = 0xff;
    for (int k = 0; k < 4; ++k) ip[12 + k] = (*v4)[k];
    return ip;
}

std::string FormatIP(const IPBytes& ip) {
    char buf[64];
    if (IsV4Mapped(ip)) {
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip[12], ip[13], ip[14], ip[15]);
        return buf;
    }
    // The longest run of two or more zero groups becomes "::".
    int bestStart = -1, bestLen = 0;
    for (int g = 0; g < 8;) {
        if (ip[2 * g] == 0 && ip[2 * g + 1] == 0) {
            int s = g;
            while (g < 8 && ip[2 * g] == 0 && ip[2 * g + 1] == 0) ++g;
            if (g - s > bestLen && g - s >= 2) {
                bestStart = s;
                bestLen = g - s;
            }
        } else {
            ++g;
        }
    }
    std::string out;
    for (int g = 0; g < 8; ++g) {
        if (g == bestStart) {
            out += "::";
            g += bestLen - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out += ':';
        std::snprintf(buf, sizeof buf, "%x", unsigned{ip[2 * g]} << 8 | ip[2 * g + 1]);
        out += buf;
    }
    return out;
}

std::pair<std::string, int> IpPort(std::string_view endpoint, char separator) {
    size_t cut = endpoint.rfind(separator);
    if (cut == std::string_view::npos) return {"", 0};
    std::string addr = TrimChars(endpoint.substr(0, cut), "[]");
    size_t zone = addr.rfind('%');
    if (zone != std::string::npos && zone > 0) addr = TrimChars(addr.substr(0, zone), "[]");
    std::string_view port = endpoint.substr(cut + 1);
    if (port == "*") return {addr, 0};
    auto p = ParseInt64(port);
    if (!p || *p > INT32_MAX || *p < INT32_MIN) return {"", 0};
    return {addr, static_cast<int>(*p)};
}

std::vector<std::string> ExtractIPs(std::string_view text) {
    std::string clean;
    for (char c : text) {
        if (c != '{' && c != '}') clean += c;
    }
    std::vector<std::string> out;
    for (const auto& piece : Split(clean, ",")) {
        if (IsBlank(piece)) continue;
        bool keep = piece.find('.', 1) != std::string::npos ||
                    piece.find(':', 1) != std::string::npos || ParseInt64(piece).has_value();
        if (keep) out.push_back(TrimSpace(piece));
    }
    return out;
}

bool TargetIsIPv4(std::string_view text) {
    auto ip = ParseIP(text);
    return ip && IsV4Mapped(*ip);
}

std::optional<std::array<uint8_t, 4>> ParseIPv4Mask(std::string_view text) {
    auto ip = ParseIP(text);
    if (!ip) return std::nullopt;
    return std::array<uint8_t, 4>{(*ip)[12], (*ip)[13], (*ip)[14], (*ip)[15]};
}

bool IsValidIPAddress(std::string_view text) {
    return ParseIP(text).has_value();
}

}  // namespace quillet::utils
