#include "pkg/agent-types/utils/network.h"

#include <gtest/gtest.h>

namespace quillet::utils {
namespace {

TEST(NetworkTest, IpPortSplitsEndpoints) {
    struct Case {
        std::string endpoint;
        char sep;
        std::string addr;
        int port;
    };
    const Case cases[] = {
        {"0.0.0.0:135", ':', "0.0.0.0", 135},
        {"[::]:445", ':', "::", 445},
        {"[fe80::1%12]:5353", ':', "fe80::1", 5353},
        {"fe80::1%12:5353", ':', "fe80::1", 5353},
        {"*:*", ':', "*", 0},
        {"10.0.0.1:http", ':', "", 0},
        {"10.0.0.1", ':', "", 0},
        {"%1:80", ':', "%1", 80},  // a "%" in first position is not a zone
        {"10.0.0.1.80", '.', "10.0.0.1", 80},
        {"1.2.3.4:99999999999", ':', "", 0},
        {"1.2.3.4:", ':', "", 0},
        // Every bracket goes from both ends, before and after the zone.
        {"[[::1]]:80", ':', "::1", 80},
        {"][::1][:80", ':', "::1", 80},
        {"[fe80::1]%3]:22", ':', "fe80::1", 22},
        {"[]:80", ':', "", 80},
        {"[a]b]:80", ':', "a]b", 80},
    };
    for (const auto& c : cases) {
        auto [addr, port] = IpPort(c.endpoint, c.sep);
        EXPECT_EQ(addr, c.addr) << c.endpoint;
        EXPECT_EQ(port, c.port) << c.endpoint;
    }
}

TEST(NetworkTest, ParsesAndFormatsAddresses) {
    struct Case {
        std::string in;
        std::string out;  // "" when the text is not an address
    };
    const Case cases[] = {
        {"192.168.1.10", "192.168.1.10"},
        {"::", "::"},
        {"::1", "::1"},
        {"fe80::", "fe80::"},
        {"FE80:0:0:0:0202:B3FF:FE1E:8329", "fe80::202:b3ff:fe1e:8329"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"::ffff:10.0.0.1", "10.0.0.1"},
        {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
        {"256.1.1.1", ""},
        {"01.1.1.1", ""},
        {"1.1.1", ""},
        {"1.1.1.1.", ""},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"1.2.3.1000", ""},
        {"1..2.3", ""},
        {"1.2.3.+4", ""},
        {"1.2.3.-4", ""},
        {"1.2.3. 4", ""},
        {"1:2:3:4:5:6:7:8:9", ""},
        {"1::2::3", ""},
        {"12345::", ""},
        {"fe80::1%12", ""},
        {"[::1]", ""},
        {"", ""},
        {":", ""},
        {"1:", ""},
    };
    for (const auto& c : cases) {
        auto ip = ParseIP(c.in);
        if (c.out.empty()) {
            EXPECT_FALSE(ip.has_value()) << c.in;
            EXPECT_FALSE(IsValidIPAddress(c.in)) << c.in;
        } else {
            ASSERT_TRUE(ip.has_value()) << c.in;
            EXPECT_EQ(FormatIP(*ip), c.out) << c.in;
        }
    }
}

TEST(NetworkTest, IPv4TestsAndMasks) {
    EXPECT_TRUE(TargetIsIPv4("10.1.2.3"));
    EXPECT_TRUE(TargetIsIPv4("::ffff:10.1.2.3"));
    EXPECT_FALSE(TargetIsIPv4("::10.1.2.3"));
    EXPECT_FALSE(TargetIsIPv4("fe80::1"));
    EXPECT_FALSE(TargetIsIPv4("host"));
    auto mask = ParseIPv4Mask("255.255.255.0");
    ASSERT_TRUE(mask);
    EXPECT_EQ(*mask, (std::array<uint8_t, 4>{255, 255, 255, 0}));
    EXPECT_FALSE(ParseIPv4Mask("255.255.255").has_value());
}

TEST(NetworkTest, ExtractIPs) {
    EXPECT_EQ(ExtractIPs("{10.0.0.5, fe80::1c2b,64,, name}"),
              (std::vector<std::string>{"10.0.0.5", "fe80::1c2b", "64"}));
    EXPECT_EQ(ExtractIPs(".5,:x,12"), (std::vector<std::string>{"12"}));
    EXPECT_TRUE(ExtractIPs("{}").empty());
    // A piece is kept when it is a decimal integer of the 64-bit range, its
    // smallest value too.
    EXPECT_EQ(ExtractIPs("-9223372036854775808,-9223372036854775809,9223372036854775807"),
              (std::vector<std::string>{"-9223372036854775808", "9223372036854775807"}));
}

TEST(NetworkTest, AgentAddressesAreAddresses) {
    for (const auto& ip : GetAgentIPS()) {
        if (!ip.empty()) {
            EXPECT_TRUE(IsValidIPAddress(ip)) << ip;
        }
    }
}

}  // namespace
}  // namespace quillet::utils
