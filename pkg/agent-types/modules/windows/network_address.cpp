/*
 * Derives the network and prefix length of an interface address from its subnet entry, splits
 * address and subnet lists, and picks the default interface from route metrics. SubnetOf parses
 * the address without its zone, turns the entry into a prefix, then clears the host bits of the
 * 16-byte form. DefaultRoute keeps the lowest metric and a tie flag across Offer calls.
 */
#include "pkg/agent-types/modules/windows/network_address.h"

#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/utils/network.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

namespace {

// Leading one-bits of a mask; none when the ones are not contiguous.
std::optional<int> MaskBits(const std::array<uint8_t, 4>& mask) {
    uint32_t v = (uint32_t{mask[0]} << 24) | (uint32_t{mask[1]} << 16) | (uint32_t{mask[2]} << 8) |
                 uint32_t{mask[3]};
    int bits = 0;
    while (bits < 32 && (v & (0x80000000u >> bits)) != 0) ++bits;
    uint32_t ones = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    if (v != ones) return std::nullopt;
    return bits;
}

bool IsV4Mapped(const utils::IPBytes& ip) {
    for (int i = 0; i < 10; ++i) {
        if (ip[i] != 0) return false;
    }
    return ip[10] == 0xff && ip[11] == 0xff;
}

}  // namespace

std::optional<types::Subnet> SubnetOf(const std::string& address, const std::string& entry) {
    std::string bare = address.substr(0, address.find('%'));
    auto ip = utils::ParseIP(bare);
    if (!ip) return std::nullopt;
    // A dotted IPv4 address is held in its IPv6-mapped form.
    bool v4 = bare.find(':') == std::string::npos && IsV4Mapped(*ip);
    std::optional<int> prefix;
    if (auto n = WmiInt(entry)) {
        if (*n >= 0 && *n <= (v4 ? 32 : 128)) prefix = static_cast<int>(*n);
    } else if (entry.find('.') != std::string::npos) {
        auto mask = utils::ParseIPv4Mask(entry);
        if (mask && v4) prefix = MaskBits(*mask);
    }
    if (!prefix) return std::nullopt;
    int keep = v4 ? 96 + *prefix : *prefix;
    for (int bit = keep; bit < 128; ++bit) {
        (*ip)[bit / 8] &= static_cast<uint8_t>(~(0x80u >> (bit % 8)));
    }
    types::Subnet s;
    s.Network = utils::FormatIP(*ip);
    s.MaskBits = std::to_string(*prefix);
    return s;
}

std::vector<std::string> AddressList(const std::string& text) {
    if (utils::HasSuffix(text, "]"))
        return ParseTextList(text).value_or(std::vector<std::string>{});
    return utils::ExtractIPs(text);
}

// A strictly lower metric clears any tie, so offers of 7/35, 9/35 and then 4/25 end with 4. The
// same interface repeating the lowest metric is no tie.
void DefaultRoute::Offer(int64_t interfaceIndex, int64_t metric) {
    if (!candidate_ || metric < lowest_) {
        candidate_ = interfaceIndex;
        lowest_ = metric;
        tie_ = false;
    } else if (metric == lowest_ && *candidate_ != interfaceIndex) {
        tie_ = true;
    }
}

std::optional<int64_t> DefaultRoute::Interface() const {
    if (tie_) return std::nullopt;
    return candidate_;
}

}  // namespace quillet::windows
