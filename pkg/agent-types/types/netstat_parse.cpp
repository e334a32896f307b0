// One netstat line into a service-port record.
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/service_ports.h"
#include "pkg/agent-types/utils/network.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::types {

// True when the port equals any entry; an empty list matches nothing.
bool PortListed(const std::vector<int>& list, int64_t port) {
    for (int x : list)
        if (x == port) return true;
    return false;
}

// Blank entries are skipped and an empty value never matches, so a list holding only blanks
// ignores nothing; with ignoreCase the comparison folds case.
bool TextListed(const std::vector<std::string>& list, const std::string& value, bool ignoreCase) {
    if (value.empty()) return false;
    for (const std::string& x : list) {
        if (utils::IsBlank(x)) continue;
        if (ignoreCase ? utils::EqualFold(x, value) : x == value) return true;
    }
    return false;
}

namespace {

// A process number: an optional "-", never "+".
constexpr unicode::IntegerForm kPid{.sign = unicode::Sign::Minus};

bool IsAnyAddress(const std::string& a) {
    return a == "0.0.0.0" || a == "::" || a == "*";
}

// A remote endpoint that no connection can have: the row listens, whatever
// word a translated netstat writes for its state.
bool IsUnconnectedRemote(const std::string& field) {
    return field == "0.0.0.0:0" || field == "[::]:0";
}

}  // namespace

bool ServicePortsData::Parse(const settings::Settings& s, const std::string& line, bool unixLayout,
                             char sep) {
    std::vector<std::string> f = utils::SplitAndTrim(line, " \t\r\n");
    if (f.empty()) return false;
    const std::string proto = utils::ToLower(f[0]);
    bool tcp = false;
    // A TCP row needs at least five fields (protocol, local, remote, state, process); a UDP row,
    // which has no state column on Windows, needs four and is taken only when DiscoverUDP is set.
    // Anything else, headings included, is rejected here.
    if (f.size() > 4 && proto.find("tcp") != std::string::npos) {
        tcp = true;
    } else if (!(s.GetElements.DiscoverUDP && f.size() > 3 &&
                 proto.find("udp") != std::string::npos)) {
        return false;
    }
    // Windows rows put the local address second; the Unix layout has two queue columns before it,
    // so there the local address is the fourth field.
    const size_t local = unixLayout ? 3 : 1;
    if (unixLayout && f.size() < 5) return false;
    if (f.size() <= local + 1) return false;
    auto [localIP, localPort] = utils::IpPort(f[local], sep);
    // An address without a host part, such as ":135", rejects the row.
    if (localIP.empty()) return false;
    const size_t remote = local + 1;
    auto [remoteIP, remotePort] = utils::IpPort(f[remote], sep);

    std::string state;
    size_t procField = 0;
    // UDP rows of six Unix fields or four Windows fields carry no state column, so they count as
    // listening and the process sits right after the remote address.
    if (!tcp && (f.size() == 6 || (!unixLayout && f.size() == 4))) {
        state = "listen";
        procField = remote + 1;
    } else if (!tcp && IsAnyAddress(remoteIP)) {
        state = "listen";
        procField = remote + 2;
    } else {
        if (remote + 1 < f.size()) state = f[remote + 1];
        procField = remote + 2;
        if (tcp && IsUnconnectedRemote(f[remote])) state = "listen";
    }

    int64_t pid = 0;
    std::string processName;
    bool havePid = false;
    if (procField < f.size()) {
        const std::string& field = f[procField];
        // A Unix process field reads "pid/name": "812/sshd:" gives pid 812, and a name containing
        // "sshd:" collapses to "sshd".
        if (unixLayout && !utils::IsBlank(field)) {
            size_t slash = field.rfind('/');
            if (slash != std::string::npos) {
                auto v =
                    unicode::ParseInteger<int64_t>(std::string_view(field).substr(0, slash), kPid);
                if (v) pid = *v;
                // A pid of 0 or an unreadable prefix counts as no pid, so the whole field is tried
                // below.
                havePid = pid != 0;
                processName = utils::TrimSpace(
                    unicode::TrimRightChars(std::string_view(field).substr(slash + 1), ":", 1));
                if (processName.find("sshd:") != std::string::npos) processName = "sshd";
            }
        }
        // Windows rows, and Unix rows without a readable pid, parse the whole field; only digits
        // with an optional leading "-" pass, so "svchost", "+912" or an overflowing number leave
        // pid 0 and log an error, yet the row is still kept.
        if (!havePid) {
            if (auto v = unicode::ParseInteger<int64_t>(field, kPid)) {
                pid = *v;
            } else {
                pid = 0;
                if (s.Logger) {
                    s.Logger->Errorf(
                        "Port PID processing failed line: %s, index: %d, error: %+v", line,
                        procField,
                        std::string("strconv.Atoi: parsing \"" + field + "\": invalid syntax"));
                }
            }
        }
    }
    // Only the literal "tcp6" or "udp6" in the line marks IPv6; Windows writes "TCP" for IPv6 rows
    // too, so those stay false.
    const std::string lower = utils::ToLower(line);
    bool tcp6 = lower.find("tcp6") != std::string::npos || lower.find("udp6") != std::string::npos;
    return ParseRaw(s, line, tcp, tcp6, localIP, localPort, remoteIP, remotePort, state, pid,
                    processName, unixLayout);
}

bool ServicePortsData::ParseRaw(const settings::Settings& s, const std::string&, bool tcp,
                                bool tcp6, const std::string& localIP, int64_t localPort,
                                const std::string& remoteIP, int64_t remotePort,
                                const std::string& state, int64_t pid,
                                const std::string& processName, bool unixLayout) {
    // Both addresses must be present; the members are filled before the ignore checks, so a
    // rejected row still leaves them set on this object.
    if (localIP.empty() || remoteIP.empty()) return false;
    IsUnix = unixLayout;
    LocalIP = localIP;
    LocalPort = localPort;
    RemoteIP = remoteIP;
    RemotePort = remotePort;
    // A case-insensitive "listen" substring matches both "LISTEN" and "LISTENING", as well as the
    // "listen" that Parse sets itself.
    Listening = utils::ToLower(state).find("listen") != std::string::npos;
    Protocol = tcp ? "tcp" : "udp";
    IsTcp6 = tcp6;
    ServiceName = processName;
    ProcessId = pid;
    const settings::Ignore& ig = s.Ignore;
    // The local-port ignore list is checked against the remote port too, so ignoring 443 also
    // drops connections to a remote port 443.
    if (PortListed(ig.IgnoreLocalPorts, LocalPort)) return false;
    if (PortListed(ig.IgnoreLocalPorts, RemotePort)) return false;
    if (PortListed(ig.IgnoreRemotePorts, RemotePort)) return false;
    // Address lists match exactly and case-sensitively.
    if (TextListed(ig.IgnoreRemoteIps, RemoteIP, false)) return false;
    if (TextListed(ig.IgnoreLocalIps, LocalIP, false)) return false;
    if (IsTcp6 && ig.IgnoreIPv6) return false;
    return true;
}

}  // namespace quillet::types
