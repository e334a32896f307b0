// The Oracle RAC cluster through the clusterware programs.
#include <algorithm>

#include "pkg/agent-types/modules/windows/oracle.h"
#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

namespace {

// Wraps each text, in the given order, as a literal command argument.
std::vector<CmdArg> Args(std::initializer_list<const char*> texts) {
    std::vector<CmdArg> out;
    for (const char* t : texts) out.push_back(CmdArg::Literal(t));
    return out;
}

// Scores any callback output: empty gives partial, anything else ok.
DiscoveryScoreStatus Seen(const std::string& out) {
    return out.empty() ? types::DiscoveryScorePartial : types::DiscoveryScoreOK;
}

// Accepts a line only when it splits into exactly four fields, read as name, id, host and status;
// any other count, such as a header or blank line, gives null.
std::shared_ptr<types::DbClusterNode> Node(const std::string& line) {
    auto fields = utils::SplitAndTrim(line, " \t");
    if (fields.size() != 4) return nullptr;
    auto node = std::make_shared<types::DbClusterNode>();
    node->Name = fields[0];
    node->Id = fields[1];
    node->Host = fields[2];
    node->Status = fields[3];
    return node;
}

}  // namespace

// Each match needs "TCP:", at most one whitespace, digits, then a whitespace or comma. For
// "TCP:1521,1522" only 1521 is found, because 1522 has no "TCP:" before it. Repeated ports keep
// their first position, and text with no port gives {1521}.
std::vector<int64_t> OracleScanPorts(const std::string& text) {
    // A port at the very end of the text counts too.
    static const utils::Regex tcp = utils::Regex::MustCompile(R"((?m).*?TCP:\s?(\d+)(\s|,))");
    std::vector<int64_t> ports;
    // Line ends are made LF and a newline is appended, so that a port ending the text still has
    // its closing whitespace.
    const std::string lines = utils::ReplaceAll(text, "\r\n", "\n") + "\n";
    for (const auto& m : tcp.FindAll(lines)) {
        auto port = utils::ParseInt64(m.Str(1));
        if (port && std::find(ports.begin(), ports.end(), *port) == ports.end())
            ports.push_back(*port);
    }
    if (ports.empty()) ports.push_back(1521);
    return ports;
}

// The callbacks are the only thing that fills the cluster; RunProgram's results are not checked.
// If `olsnodes -c` gives no name, no other command runs. If a name is found but no node line
// parses, every command still runs, the function returns false and the record's cluster stays
// unset.
bool discoverRACCluster(AppDiscovery& d, types::DataBaseData& record) {
    auto cluster = std::make_shared<types::DbClusterData>();
    cluster->Type = "Oracle RAC";
    d.RunProgram("olsnodes", Args({"-c"}), [&](const std::string& out) {
        cluster->ClusterName = out;
        return Seen(out);
    });
    if (cluster->ClusterName.empty()) return false;
    d.RunProgram("olsnodes", Args({"-n", "-i", "-s"}), [&](const std::string& out) {
        for (const auto& line : utils::Split(utils::ReplaceAll(out, "\r\n", "\n"), "\n")) {
            if (auto node = Node(line)) cluster->Nodes.push_back(node);
        }
        return Seen(out);
    });
    // The whole output is parsed as one line, so anything other than a single four-field line
    // leaves LocalNode null.
    d.RunProgram("olsnodes", Args({"-l", "-n", "-i", "-s"}), [&](const std::string& out) {
        cluster->LocalNode = Node(out);
        return Seen(out);
    });
    // 1521 is kept when the scan_listener callback never runs; when it does run, OracleScanPorts
    // also falls back to 1521.
    std::vector<int64_t> ports = {1521};
    d.RunProgram("srvctl", Args({"config", "scan_listener"}), [&](const std::string& out) {
        ports = OracleScanPorts(out);
        return Seen(out);
    });
    // The name is the text after "SCAN name:" up to the last comma on that line, since `.*` is
    // greedy but cannot cross a newline.
    static const utils::Regex scanName = utils::Regex::MustCompile(R"((?m).*?SCAN name:\s?(.*),)");
    static const utils::Regex vip =
        utils::Regex::MustCompile(R"((?m).*?SCAN\s?(\d).*?VIP:\s+(.*?)$)");
    d.RunProgram("srvctl", Args({"config", "scan"}), [&](const std::string& out) {
        std::string text = utils::ReplaceAll(out, "\r\n", "\n");
        // When several lines match, the last non-empty name wins.
        for (const auto& match : scanName.FindAll(text)) {
            if (!match.Str(1).empty()) cluster->ListenerName = match.Str(1);
        }
        // Each VIP line gives one endpoint per port, named after the digit following "SCAN". Two
        // VIPs and the one default port therefore give two endpoints. GroupName is the listener
        // name found earlier in this same output.
        for (const auto& match : vip.FindAll(text)) {
            if (match.Str(2).empty()) continue;
            for (int64_t port : ports) {
                auto endpoint = std::make_shared<types::DbClusterEndpoint>();
                endpoint->Name = gofmt::Sprintf("SCAN %s", match.Str(1));
                endpoint->GroupName = cluster->ListenerName;
                endpoint->Ip = match.Str(2);
                endpoint->Port = port;
                cluster->Endpoints.push_back(endpoint);
            }
        }
        return Seen(out);
    });
    if (cluster->Nodes.empty()) return false;
    record.Cluster = cluster;
    return true;
}

}  // namespace quillet::windows
