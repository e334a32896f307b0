/*
 * Tests the network collector with table-driven checks of subnet arithmetic, default-route choice
 * and the row text helpers, then with whole collections over staged WMI classes. Each collector
 * test fills a Stage with rows per class name and loads it through the CollectorTest fixture. It
 * then inspects the returned NetworkData and the network.list score. Reads of classes left out of
 * a stage fail.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/collector_test.h"
#include "pkg/agent-types/modules/windows/network_address.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/wmic_list_test.h"

namespace quillet::windows {
namespace {

using testing::Stage;
using windata::WMIRow;

TEST(SubnetOf, PrefixesAndMasks) {
    struct Case {
        std::string address, entry, network, bits;  // network "" = no subnet
    };
    const std::vector<Case> cases = {
        {"192.168.10.23", "255.255.255.0", "192.168.10.0", "24"},
        {"172.17.141.1", "255.255.255.240", "172.17.141.0", "28"},
        {"10.1.2.3", "0.0.0.0", "0.0.0.0", "0"},
        {"10.1.2.3", "24", "10.1.2.0", "24"},
        {"fe80::1c2a:3b4c:5d6e:7f80", "64", "fe80::", "64"},
        {"fe80::1c2a:3b4c:5d6e:7f80%12", "64", "fe80::", "64"},
        {"2001:db8:1:2::10", "48", "2001:db8:1::", "48"},
        {"10.1.2.3", "255.0.255.0", "", ""},    // not contiguous
        {"10.1.2.3", "255.255.255.1", "", ""},  // not contiguous
        {"10.1.2.3", "33", "", ""},
        {"fe80::1", "129", "", ""},
        {"fe80::1", "255.255.0.0", "", ""},
        {"10.1.2.3", "", "", ""},
        {"10.1.2.3", "mask", "", ""},
        {"not an address", "24", "", ""},
    };
    for (const Case& c : cases) {
        auto s = SubnetOf(c.address, c.entry);
        if (c.network.empty()) {
            EXPECT_FALSE(s) << c.address << " " << c.entry;
            continue;
        }
        ASSERT_TRUE(s) << c.address << " " << c.entry;
        EXPECT_EQ(s->Network, c.network) << c.address;
        EXPECT_EQ(s->MaskBits, c.bits) << c.address;
    }
}

// Covers order independence and the tie flag: a tie at 35 is cleared by a later 25, and a repeated
// interface is not a tie.
TEST(DefaultRoute, LowestMetricWinsWhateverTheOrder) {
    struct Route {
        int64_t index, metric;
    };
    struct Case {
        const char* what;
        std::vector<Route> routes;
        std::optional<int64_t> want;
    };
    const std::vector<Case> cases = {
        {"lower metric first", {{7, 25}, {9, 35}}, 7},
        {"lower metric later", {{9, 35}, {7, 25}}, 7},
        {"tie between interfaces", {{7, 25}, {9, 25}}, std::nullopt},
        {"tie on one interface", {{7, 25}, {7, 25}}, 7},
        {"tie above a later lower metric", {{7, 35}, {9, 35}, {4, 25}}, 4},
        {"lower metric before a tie above it", {{4, 25}, {7, 35}, {9, 35}}, 4},
        {"no route", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        DefaultRoute r;
        for (const Route& route : c.routes) r.Offer(route.index, route.metric);
        EXPECT_EQ(r.Interface(), c.want) << c.what;
    }
}

// The third check shows plain ASCII is cut exactly at the limit.
TEST(RowText, CutKeepsWholeCharacters) {
    std::string text(127, 'a');
    text += "\xc3\xa9tail";  // a two-byte character across byte 128
    EXPECT_EQ(CutText(text, 128), std::string(127, 'a'));
    EXPECT_EQ(CutText("short", 128), "short");
    EXPECT_EQ(CutText(std::string(200, 'b'), 128), std::string(128, 'b'));
}

// Lists must be complete JSON string lists with nothing after them, and object values must be
// strings. WmiInt accepts INT64_MAX but not one past it.
TEST(RowText, ListAndObjectTexts) {
    EXPECT_EQ(ParseTextList(R"(["10.0.0.1","fe80::1"])"),
              (std::vector<std::string>{"10.0.0.1", "fe80::1"}));
    EXPECT_EQ(ParseTextList(R"(["PCI\\VEN_8086","x\"y"])"),
              (std::vector<std::string>{"PCI\\VEN_8086", "x\"y"}));
    EXPECT_EQ(ParseTextList("[]"), std::vector<std::string>{});
    EXPECT_FALSE(ParseTextList(R"(["a",])"));
    EXPECT_FALSE(ParseTextList(R"(["a"] x)"));
    EXPECT_FALSE(ParseTextList("{10.0.0.1}"));
    auto obj = ParseTextObject(R"({"PortState":"2","PortWWN":"[\"32\",\"0\"]"})");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->at("PortWWN"), R"(["32","0"])");
    EXPECT_FALSE(ParseTextObject(""));
    EXPECT_FALSE(ParseTextObject(R"({"a":1})"));
    EXPECT_EQ(WmiInt("9223372036854775807"), INT64_MAX);
    EXPECT_FALSE(WmiInt("9223372036854775808"));
    EXPECT_FALSE(WmiBool("yes"));
    EXPECT_EQ(WmiBool("True"), true);
}

// Row with the six columns ReadConfigurations reads.
WMIRow Config(const std::string& description, const std::string& mac, const std::string& index,
              const std::string& enabled, const std::string& ips, const std::string& subnets) {
    return {{"Description", description}, {"MACAddress", mac}, {"InterfaceIndex", index},
            {"IPEnabled", enabled},       {"IPAddress", ips},  {"IPSubnet", subnets}};
}

class NetworkTest : public testing::CollectorTest {};

// Interface 30 has the lowest metric but is SkipAsSource, and the unreadable "x" index drops its
// metric-1 row, so interface 12 becomes the default. The second adapter has no connection name.
// The VPN mask is non-contiguous, the third configuration is not IP-enabled, and the last has no
// MAC and brace-wrapped lists.
Stage Office() {
    Stage s;
    s.wmi["MSFT_NetIPAddress"] = {{{"InterfaceIndex", "12"}, {"SkipAsSource", "False"}},
                                  {{"InterfaceIndex", "30"}, {"SkipAsSource", "True"}}};
    s.wmi["Win32_IP4RouteTable"] = {
        {{"InterfaceIndex", "30"}, {"Destination", "0.0.0.0"}, {"Metric1", "5"}},
        {{"InterfaceIndex", "12"}, {"Destination", "0.0.0.0"}, {"Metric1", "25"}},
        {{"InterfaceIndex", "x"}, {"Destination", "0.0.0.0"}, {"Metric1", "1"}}};
    s.wmi["Win32_NetworkAdapter"] = {{{"Name", "Intel(R) Ethernet Connection I219-LM"},
                                      {"Description", "Intel(R) Ethernet Connection I219-LM"},
                                      {"NetConnectionID", "Ethernet"},
                                      {"MACAddress", "8C:16:45:11:22:33"}},
                                     {{"Name", "Without connection"},
                                      {"NetConnectionID", ""},
                                      {"MACAddress", "00:00:00:00:00:01"}}};
    s.wmi["Win32_NetworkAdapterConfiguration"] = {
        Config("Intel(R) Ethernet Connection I219-LM", "8C:16:45:11:22:33", "12", "TRUE",
               R"(["192.168.10.23","192.168.10.24","fe80::1c2a:3b4c:5d6e:7f80"])",
               R"(["255.255.255.0","255.255.255.0","64"])"),
        Config("VPN adapter", "02:00:4C:4F:4F:50", "30", "TRUE", R"(["10.8.0.6"])",
               R"(["255.0.255.0"])"),
        Config("Bluetooth Device", "E4:A4:71:00:00:01", "7", "FALSE", "", ""),
        Config("WAN Miniport (IP)", "", "9", "true", "{10.99.0.1}", "{255.255.0.0}"),
    };
    return s;
}

// Three hardware addresses, since the last configuration has no MAC; its IP is still kept. A star
// marks addresses of the default interface.
TEST_F(NetworkTest, AdaptersAddressesSubnetsAndDefault) {
    common::NetworkData n = Load(Office()).CollectNetworkData();
    ASSERT_EQ(n.Macs.size(), 3u);
    EXPECT_EQ(n.Macs[0].Address, "8C:16:45:11:22:33");
    EXPECT_EQ(n.Macs[0].PortName, "Ethernet");
    EXPECT_TRUE(n.Macs[0].IsNicDefault);
    // Its only default route is on an interface that is no source address.
    EXPECT_EQ(n.Macs[1].PortName, "VPN adapter");
    EXPECT_FALSE(n.Macs[1].IsNicDefault);
    EXPECT_EQ(n.Macs[2].PortName, "Bluetooth Device");

    std::vector<std::string> ips, tags;
    for (const types::IP& ip : n.IPs) {
        ips.push_back(ip.Address);
        tags.push_back(ip.Tag + (ip.IsNicDefault ? "*" : ""));
    }
    EXPECT_EQ(ips,
              (std::vector<std::string>{"192.168.10.23", "192.168.10.24",
                                        "fe80::1c2a:3b4c:5d6e:7f80", "10.8.0.6", "10.99.0.1"}));
    // Only adapters matched by MAC plus description get their connection name as tag; the others
    // keep their description.
    EXPECT_EQ(tags, (std::vector<std::string>{"Ethernet*", "Ethernet*", "Ethernet*", "VPN adapter",
                                              "WAN Miniport (IP)"}));
    std::vector<std::string> subnets;
    for (const types::Subnet& s : n.Subnets) subnets.push_back(s.Network + "/" + s.MaskBits);
    // One subnet for both addresses of the /24; none for the non-contiguous mask.
    EXPECT_EQ(subnets, (std::vector<std::string>{"192.168.10.0/24", "fe80::/64", "10.99.0.0/16"}));
    // No team class is staged and no multiplexor is seen, so no links result.
    EXPECT_TRUE(n.PortLinks.empty());
    EXPECT_TRUE(n.Interfaces.empty());
    // The team read served nothing, but no team means it is not scored.
    EXPECT_EQ(Score("network.list"), "ok");
}

// Five addresses minus the one IPv6 address leaves four; fe80::/64 disappears with it.
TEST_F(NetworkTest, IgnoreIPv6LeavesOutV6AddressesAndSubnets) {
    settings.Ignore.IgnoreIPv6 = true;
    common::NetworkData n = Load(Office()).CollectNetworkData();
    for (const types::IP& ip : n.IPs) EXPECT_EQ(ip.Address.find(':'), std::string::npos);
    for (const types::Subnet& s : n.Subnets) EXPECT_NE(s.Network, "fe80::");
    EXPECT_EQ(n.IPs.size(), 4u);
}

// The description has 127 ASCII bytes, then a character across byte 128. Both port name and tag
// keep only the 127 bytes. With an empty subnet list, no subnet is made.
TEST_F(NetworkTest, LongDescriptionsAreCutAtACharacterBoundary) {
    Stage s;
    std::string description = std::string(127, 'x') + "\xc3\xa9" + std::string(71, 'y');
    s.wmi["Win32_NetworkAdapterConfiguration"] = {
        Config(description, "00:11:22:33:44:55", "3", "TRUE", R"(["10.0.0.5"])", "")};
    common::NetworkData n = Load(s).CollectNetworkData();
    ASSERT_EQ(n.Macs.size(), 1u);
    EXPECT_EQ(n.Macs[0].PortName, std::string(127, 'x'));
    ASSERT_EQ(n.IPs.size(), 1u);
    EXPECT_EQ(n.IPs[0].Tag, std::string(127, 'x'));
    EXPECT_TRUE(n.Subnets.empty());
    // The address, route and adapter reads failed; the configurations were read.
    EXPECT_EQ(Score("network.list"), "ok");
}

// The multiplexor configuration's MAC plus description matches connection "Team1", giving its port
// and IP tag. The team row maps "Team1" and its description to Team1. ApplyNicTeams then clears
// that hardware address. The two other named rows become members, taking their MACs from the
// adapter connections. The row with an empty team is ignored.
TEST_F(NetworkTest, NicTeamWithTwoMembers) {
    Stage s;
    s.wmi["Win32_NetworkAdapter"] = {
        {{"Name", "Intel(R) I350 Gigabit Network Connection"},
         {"Description", "Intel(R) I350 Gigabit Network Connection"},
         {"NetConnectionID", "Ethernet 1"},
         {"MACAddress", "A0:36:9F:00:00:01"}},
        {{"Name", "Intel(R) I350 Gigabit Network Connection #2"},
         {"Description", "Intel(R) I350 Gigabit Network Connection #2"},
         {"NetConnectionID", "Ethernet 2"},
         {"MACAddress", "A0:36:9F:00:00:02"}},
        {{"Name", "Microsoft Network Adapter Multiplexor Driver"},
         {"Description", "Microsoft Network Adapter Multiplexor Driver"},
         {"NetConnectionID", "Team1"},
         {"MACAddress", "A0:36:9F:00:00:01"}},
    };
    s.wmi["Win32_NetworkAdapterConfiguration"] = {
        Config("Intel(R) I350 Gigabit Network Connection", "A0:36:9F:00:00:01", "4", "FALSE", "",
               ""),
        Config("Intel(R) I350 Gigabit Network Connection #2", "A0:36:9F:00:00:02", "5", "FALSE", "",
               ""),
        Config("Microsoft Network Adapter Multiplexor Driver", "A0:36:9F:00:00:01", "6", "TRUE",
               R"(["10.20.0.8"])", R"(["255.255.0.0"])"),
    };
    s.wmi["MSFT_NetImPlatAdapter"] = {
        {{"Name", "Team1"},
         {"InterfaceDescription", "Microsoft Network Adapter Multiplexor Driver"},
         {"Team", "Team1"}},
        {{"Name", "Ethernet 1"}, {"InterfaceDescription", "Intel(R) I350"}, {"Team", "Team1"}},
        {{"Name", "Ethernet 2"}, {"InterfaceDescription", "Intel(R) I350 #2"}, {"Team", "Team1"}},
        {{"Name", "Ethernet 3"}, {"Team", ""}},
    };
    common::NetworkData n = Load(s).CollectNetworkData();
    ASSERT_EQ(n.PortLinks.size(), 1u);
    const types::PortLink& team = n.PortLinks[0];
    EXPECT_EQ(team.BondPort, "Team1");
    ASSERT_EQ(team.BondedPorts.size(), 2u);
    EXPECT_EQ(team.BondedPorts[0].PortName, "Ethernet 1");
    EXPECT_EQ(team.BondedPorts[0].Address, "A0:36:9F:00:00:01");
    EXPECT_EQ(team.BondedPorts[1].PortName, "Ethernet 2");
    EXPECT_EQ(team.BondedPorts[1].Address, "A0:36:9F:00:00:02");
    ASSERT_EQ(n.Macs.size(), 3u);
    EXPECT_EQ(n.Macs[0].PortName, "Ethernet 1");
    EXPECT_EQ(n.Macs[0].Address, "A0:36:9F:00:00:01");
    // The team interface itself keeps its name and loses its address.
    EXPECT_EQ(n.Macs[2].PortName, "Team1");
    EXPECT_EQ(n.Macs[2].Address, "");
    ASSERT_EQ(n.IPs.size(), 1u);
    EXPECT_EQ(n.IPs[0].Tag, "Team1");
}

// The recorded configurations give addresses for only two adapters. With no route class staged
// there is no default, so no hardware address is marked default.
TEST_F(NetworkTest, RecordedAdapterConfigurations) {
    Stage s;
    s.wmi["Win32_NetworkAdapterConfiguration"] =
        testing::WmicRows("wmi/glpi_10-net-Win32_NetworkAdapterConfiguration.wmi");
    ASSERT_EQ(s.wmi["Win32_NetworkAdapterConfiguration"].size(), 18u);
    common::NetworkData n = Load(s).CollectNetworkData();
    std::vector<std::string> ips, subnets;
    for (const types::IP& ip : n.IPs) ips.push_back(ip.Tag + " " + ip.Address);
    for (const types::Subnet& sn : n.Subnets) subnets.push_back(sn.Network + "/" + sn.MaskBits);
    EXPECT_EQ(ips, (std::vector<std::string>{
                       "Targus Giga Ethernet 192.168.0.2",
                       "Targus Giga Ethernet fe80::2c1f:9a1f:dedd:699c",
                       "Hyper-V Virtual Ethernet Adapter 172.17.141.1",
                       "Hyper-V Virtual Ethernet Adapter fe80::e1b8:381c:382e:d940",
                   }));
    EXPECT_EQ(subnets,
              (std::vector<std::string>{"192.168.0.0/24", "fe80::/64", "172.17.141.0/28"}));
    for (const types::Mac& m : n.Macs) {
        EXPECT_FALSE(m.Address.empty());
        EXPECT_FALSE(m.IsNicDefault);
    }
    EXPECT_FALSE(n.Macs.empty());
}

}  // namespace
}  // namespace quillet::windows
