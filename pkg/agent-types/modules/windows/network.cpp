// Network adapters, their hardware and IP addresses, the subnets of those
// addresses, the default interface and the NIC teams, from the cached results
// of the detail list.
#include <set>

#include "pkg/agent-types/modules/windows/network_address.h"
#include "pkg/agent-types/modules/windows/nic_teams.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

namespace {

using windata::WMIRow;
using windata::WMIRows;

// Port names and IP tags are cut to at most this many bytes. CutText keeps whole UTF-8 characters,
// so a two-byte character across byte 128 is dropped and 127 bytes remain.
constexpr size_t kPortNameLimit = 128;
// A configuration row with exactly this description sets multiplexor_, which turns on team
// handling even when the team class gives no rows.
constexpr char kMultiplexor[] = "Microsoft Network Adapter Multiplexor Driver";

types::DiscoveryScoreStatus OkIf(bool ok) {
    return ok ? types::DiscoveryScoreOK : types::DiscoveryScorePartial;
}

// Builds one NetworkData from five cached reads whose order matters. The skip set filters the
// routes, and the routes give default_. The adapter names feed the port names of the
// configurations, which give the hardware addresses and multiplexor_ that the team step rewrites.
// Read moves out_ away, so each reader serves one call.
class NetworkReader {
  public:
    explicit NetworkReader(windowsModule& m) : m_(m) {}

    common::NetworkData Read() {
        Score(m_.Connector->CachedWMIData("MSFT_NetIPAddress", false, [this](const WMIRows& rows) {
            ReadSkipSet(rows);
            return OkIf(!rows.empty());
        }));
        Score(
            m_.Connector->CachedWMIData("Win32_IP4RouteTable", false, [this](const WMIRows& rows) {
                ReadRoutes(rows);
                return OkIf(!rows.empty());
            }));
        Score(m_.Connector->CachedWMIData(
            "Win32_NetworkAdapter", false,
            [this](const WMIRows& rows) { return OkIf(ReadConnectionNames(rows)); }));
        Score(m_.Connector->CachedWMIData(
            "Win32_NetworkAdapterConfiguration", false,
            [this](const WMIRows& rows) { return OkIf(ReadConfigurations(rows)); }));
        // The team status is held back and scored only when there is something to team. Hosts
        // without teams are therefore not marked partial for an empty team class.
        NicTeams teams;
        types::DiscoveryScoreStatus teamStatus =
            m_.Connector->CachedWMIData("MSFT_NetImPlatAdapter", false, [&](const WMIRows& rows) {
                teams = ReadNicTeams(rows);
                return OkIf(teams.namedRows > 0);
            });
        if (multiplexor_ || !teams.Empty()) {
            ApplyNicTeams(teams, addressByConnection_, out_.Macs, out_.PortLinks);
            Score(teamStatus);
        }
        return std::move(out_);
    }

  private:
    void Score(const types::DiscoveryScoreStatus& st) {
        m_.AddScore(false, st, {types::ScoreKeyNetworkList});
    }

    // Collects each interface that has any address flagged SkipAsSource. Rows without a readable
    // index, or whose flag is missing or unreadable, add nothing.
    void ReadSkipSet(const WMIRows& rows) {
        for (const WMIRow& row : rows) {
            auto index = WmiInt(Col(row, "InterfaceIndex"));
            if (index && WmiBool(Col(row, "SkipAsSource")).value_or(false)) skip_.insert(*index);
        }
    }

    // Every row with a readable index and metric is offered, whatever its destination, unless its
    // interface is in skip_. For example, metric 5 on skipped interface 30 gives way to metric 25
    // on interface 12. A tie between interfaces leaves default_ empty.
    void ReadRoutes(const WMIRows& rows) {
        DefaultRoute route;
        for (const WMIRow& row : rows) {
            auto index = WmiInt(Col(row, "InterfaceIndex"));
            auto metric = WmiInt(Col(row, "Metric1"));
            if (!index || !metric || skip_.count(*index) != 0) continue;
            route.Offer(*index, *metric);
        }
        default_ = route.Interface();
    }

    // Keys each adapter's connection name by its MAC followed by its Name, and by its MAC followed
    // by its Description. A configuration row can then be matched by MAC plus description. The
    // first connection stored for a key is kept. Adapters lacking a connection name or MAC are
    // skipped.
    bool ReadConnectionNames(const WMIRows& rows) {
        bool stored = false;
        for (const WMIRow& row : rows) {
            const std::string& connection = Col(row, "NetConnectionID");
            const std::string& mac = Col(row, "MACAddress");
            if (connection.empty() || mac.empty()) continue;
            for (const char* column : {"Name", "Description"}) {
                std::string key = mac + Col(row, column);
                if (connectionNames_.count(key) != 0) continue;
                connectionNames_[key] = connection;
                addressByConnection_[connection] = mac;
                stored = true;
            }
        }
        return stored;
    }

    // Rows with a MAC add a hardware address, and rows without one still add IPs when enabled.
    // True when anything was appended.
    bool ReadConfigurations(const WMIRows& rows) {
        bool appended = false;
        for (const WMIRow& row : rows) {
            const std::string& description = Col(row, "Description");
            if (description == kMultiplexor) multiplexor_ = true;
            // A missing index reads as 0, which is the default only if the route read chose
            // interface 0.
            int64_t index = WmiInt(Col(row, "InterfaceIndex")).value_or(0);
            bool isDefault = default_ && *default_ == index;
            std::string port = CutText(description, kPortNameLimit);
            const std::string& mac = Col(row, "MACAddress");
            if (!mac.empty()) {
                auto it = connectionNames_.find(mac + description);
                if (it != connectionNames_.end()) port = CutText(it->second, kPortNameLimit);
                out_.Macs.push_back(types::Mac{mac, port, isDefault});
                appended = true;
            }
            if (utils::ToLower(Col(row, "IPEnabled")) != "true") continue;
            std::vector<std::string> addresses = AddressList(Col(row, "IPAddress"));
            std::vector<std::string> subnets = AddressList(Col(row, "IPSubnet"));
            // Addresses and subnet entries pair by position; an address past the end of the subnet
            // list gets no subnet.
            for (size_t j = 0; j < addresses.size(); ++j) {
                const std::string& address = addresses[j];
                if (address.find(':') != std::string::npos && m_.Settings->Ignore.IgnoreIPv6)
                    continue;
                types::IP ip;
                ip.Address = address;
                ip.Tag = port;
                ip.IsNicDefault = isDefault;
                out_.IPs.push_back(std::move(ip));
                appended = true;
                if (j < subnets.size()) AddSubnet(address, subnets[j]);
            }
        }
        return appended;
    }

    void AddSubnet(const std::string& address, const std::string& entry) {
        auto subnet = SubnetOf(address, entry);
        if (!subnet) return;
        for (const types::Subnet& s : out_.Subnets) {
            if (s.Network == subnet->Network && s.MaskBits == subnet->MaskBits) return;
        }
        out_.Subnets.push_back(std::move(*subnet));
    }

    windowsModule& m_;
    common::NetworkData out_;
    std::set<int64_t> skip_;
    std::optional<int64_t> default_;
    std::map<std::string, std::string> connectionNames_;
    std::map<std::string, std::string> addressByConnection_;
    bool multiplexor_ = false;
};

}  // namespace

common::NetworkData windowsModule::CollectNetworkData() {
    return Guarded(common::NetworkData{}, [this] { return NetworkReader(*this).Read(); });
}

}  // namespace quillet::windows
