/*
 * Tests the netstat row parser on hand-written rows of each shape, on the ignore lists, on
 * process-id reading and the Unix layout, and on captured netstat outputs whose row counts are
 * fixed; it also tests how port records are tied to services. Parsing goes through ParseLine,
 * which uses the Windows layout with ':' between address and port, so a rejected row shows up as
 * an empty optional. Settings start as defaults, with UDP discovery switched on only where WithUdp
 * is used.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/service_ports.h"
#include "pkg/agent-types/types/services.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/platform/utf16.h"
#include "test/support/testsupport.h"

namespace quillet::types {
namespace {

// Parses into a fresh record and returns it only when Parse accepts the row.
std::optional<ServicePortsData> ParseLine(const settings::Settings& s, const std::string& line) {
    ServicePortsData p;
    if (!p.Parse(s, line, false, ':')) return std::nullopt;
    return p;
}

// Default settings discard every UDP row, so the row-shape and capture tests need this switch.
settings::Settings WithUdp() {
    settings::Settings s;
    s.GetElements.DiscoverUDP = true;
    return s;
}

TEST(NetstatParse, CutsEveryRowShape) {
    struct Case {
        const char* line;
        bool parsed;
        const char* proto;
        const char* local;
        int64_t localPort;
        const char* remote;
        int64_t remotePort;
        bool listening;
        int64_t pid;
    } cases[] = {
        {"TCP    0.0.0.0:135   0.0.0.0:0   LISTENING   1234", true, "tcp", "0.0.0.0", 135,
         "0.0.0.0", 0, true, 1234},
        {"TCP    10.0.0.2:50000   10.0.0.9:443   ESTABLISHED   77", true, "tcp", "10.0.0.2", 50000,
         "10.0.0.9", 443, false, 77},
        {"TCP    [::]:445   [::]:0   LISTENING   4", true, "tcp", "::", 445, "::", 0, true, 4},
        {"TCP    [fe80::daac:8295:53f5:9152%45]:2553  [::]:0  LISTENING  5492", true, "tcp",
         "fe80::daac:8295:53f5:9152", 2553, "::", 0, true, 5492},
        {"UDP    0.0.0.0:123   *:*   1234", true, "udp", "0.0.0.0", 123, "*", 0, true, 1234},
        {"UDP    [::1]:1900   *:*   4852", true, "udp", "::1", 1900, "*", 0, true, 4852},
        // A connected UDP row: four fields, so listening as every UDP row.
        {"UDP    0.0.0.0:54178   142.250.200.196:443   7708", true, "udp", "0.0.0.0", 54178,
         "142.250.200.196", 443, true, 7708},
        // Translated state words: the unconnected remote decides.
        {"TCP    0.0.0.0:25   0.0.0.0:0   ABH\xc3\x96REN   4552", true, "tcp", "0.0.0.0", 25,
         "0.0.0.0", 0, true, 4552},
        {"TCP    [::]:80   [::]:0   \xc3\x89"
         "COUTE   8",
         true, "tcp", "::", 80, "::", 0, true, 8},
        {"TCP    10.0.0.2:5000   10.0.0.9:443   HERGESTELLT   9", true, "tcp", "10.0.0.2", 5000,
         "10.0.0.9", 443, false, 9},
        // Rows that do not parse: four fields, no process id column, the
        // headings, no local address.
        {"TCP    0.0.0.0:135   0.0.0.0:0   LISTENING", false, "", "", 0, "", 0, false, 0},
        {"UDP    0.0.0.0:500   *:*", false, "", "", 0, "", 0, false, 0},
        {"Proto  Local Address  Foreign Address  State  PID", false, "", "", 0, "", 0, false, 0},
        {"Active Connections", false, "", "", 0, "", 0, false, 0},
        {"TCP    :135   0.0.0.0:0   LISTENING   1", false, "", "", 0, "", 0, false, 0},
    };
    settings::Settings s = WithUdp();
    for (const Case& c : cases) {
        auto p = ParseLine(s, c.line);
        // ASSERT ends the test at the first wrong accept or reject, since the checks below would
        // otherwise read an empty optional.
        ASSERT_EQ(p.has_value(), c.parsed) << c.line;
        if (!p) continue;
        EXPECT_EQ(p->Protocol, c.proto) << c.line;
        // Bracketed IPv6 addresses come back without brackets or zone, so
        // "[fe80::daac:8295:53f5:9152%45]" is expected as "fe80::daac:8295:53f5:9152".
        EXPECT_EQ(p->LocalIP, c.local) << c.line;
        EXPECT_EQ(p->LocalPort, c.localPort) << c.line;
        EXPECT_EQ(p->RemoteIP, c.remote) << c.line;
        EXPECT_EQ(p->RemotePort, c.remotePort) << c.line;
        EXPECT_EQ(p->Listening, c.listening) << c.line;
        EXPECT_EQ(p->ProcessId, c.pid) << c.line;
        EXPECT_FALSE(p->IsTcp6) << c.line;  // Windows writes "TCP", never "TCPv6"
    }
}

TEST(NetstatParse, UdpNeedsTheSwitch) {
    settings::Settings s;
    // A valid UDP row is rejected while DiscoverUDP is left off.
    EXPECT_FALSE(ParseLine(s, "UDP    0.0.0.0:123   *:*   1234"));
}

TEST(NetstatParse, AppliesTheIgnoreLists) {
    settings::Settings s;
    const std::string conn = "TCP    10.0.0.2:50000   10.0.0.9:443   ESTABLISHED   77";
    s.Ignore.IgnoreLocalPorts = {443};  // the remote port counts too
    EXPECT_FALSE(ParseLine(s, conn));
    // Resetting to default settings between cases lets each ignore list be tested on its own.
    s = {};
    s.Ignore.IgnoreRemotePorts = {443};
    EXPECT_FALSE(ParseLine(s, conn));
    s = {};
    s.Ignore.IgnoreRemoteIps = {"10.0.0.9"};
    EXPECT_FALSE(ParseLine(s, conn));
    s = {};
    s.Ignore.IgnoreLocalIps = {"10.0.0.2"};
    EXPECT_FALSE(ParseLine(s, conn));
    s = {};
    // Blank entries ignore nothing.
    s.Ignore.IgnoreLocalIps = {"", " "};
    s.Ignore.IgnoreRemoteIps = {""};
    // Only blank entries are listed, which TextListed skips, so the row survives.
    EXPECT_TRUE(ParseLine(s, conn));
}

TEST(NetstatParse, KeepsARowWithAnUnreadableProcessId) {
    settings::Settings s;
    // A name in the process column still yields a row, with pid 0.
    auto p = ParseLine(s, "TCP    0.0.0.0:135   0.0.0.0:0   LISTENING   svchost");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ProcessId, 0);
    // The process column is digits with an optional "-", nothing else.
    const std::pair<const char*, int64_t> cases[] = {
        {"912", 912}, {"-1", -1}, {"+912", 0}, {"912x", 0}, {"99999999999999999999", 0}};
    for (const auto& [pid, want] : cases) {
        // Each pid is appended to an otherwise valid listening row, so only the process column
        // varies; "99999999999999999999" overflows int64 and reads as 0.
        auto row = ParseLine(s, std::string("TCP  0.0.0.0:135  0.0.0.0:0  LISTENING  ") + pid);
        ASSERT_TRUE(row) << pid;
        EXPECT_EQ(row->ProcessId, want) << pid;
    }
}

TEST(NetstatParse, UnixLayoutTakesTheProcessName) {
    settings::Settings s;
    ServicePortsData p;
    // Eight fields in the Unix layout: the process field is the seventh, "812/sshd:", and the
    // trailing "/usr/sbin" is never read; "tcp6" in the line sets IsTcp6.
    ASSERT_TRUE(p.Parse(s, "tcp6  0  0 :::22  :::*  LISTEN  812/sshd: /usr/sbin", true, ':'));
    EXPECT_EQ(p.ProcessId, 812);
    EXPECT_EQ(p.ServiceName, "sshd");
    EXPECT_TRUE(p.IsTcp6);
    EXPECT_TRUE(p.Listening);
}

// Fixtures that start with a UTF-16 byte-order mark are converted to UTF-8; any other file is
// returned as read.
std::string Capture(const std::string& name) {
    std::string bytes = testsupport::ReadFile(testsupport::FixturePath("netstat/" + name));
    std::string text;
    if (!platform::Utf16BomToUtf8(bytes, text)) text = bytes;
    return text;
}

TEST(NetstatParse, ReadsTheRealCaptures) {
    // Expected counts per fixture: TCP rows, UDP rows, and listeners written as TCP listeners plus
    // every UDP row, since all Windows UDP rows listen.
    struct Case {
        const char* file;
        int tcp, udp, listeners;
    } cases[] = {
        {"win10_en_netstat-aon_jc.txt", 71, 137, 39 + 137},
        {"win10_en_netstat-aonb_jc.txt", 114, 204, 51 + 204},
        {"win10-11_en_netstat-ano_lf.txt", 204, 88, 71 + 88},
        {"win10-11_en_netstat-ano-findstr-listening_utf16le.txt", 39, 0, 39},
        {"win10-11_de_netstat-ano_utf16le.txt", 316, 104, 72 + 104},
        {"win10-11_ru_netstat-ano_utf8-lf.txt", 134, 36, 52 + 36},
        {"win-unstated_en_netstat-ano_htb-driver_md.txt", 25, 16, 23 + 16},
        {"win-unstated_en_netstat-a-p-udp_issue-excerpt.txt", 0, 0, 0},
        {"win-unstated_de_netstat-ano_oem-mojibake_flair-readme-excerpt.txt", 1, 0, 1},
    };
    settings::Settings s = WithUdp();
    for (const Case& c : cases) {
        std::string text = Capture(c.file);
        // Stops on an unread fixture, so it cannot pass as a file with no rows.
        ASSERT_FALSE(text.empty()) << c.file;
        int tcp = 0, udp = 0, listeners = 0;
        for (const std::string& line : utils::SplitLinesAndRemoveEmpty(text)) {
            // Lines are trimmed first; heading and title lines simply fail to parse and are
            // skipped.
            auto p = ParseLine(s, utils::TrimSpace(line));
            if (!p) continue;
            (p->Protocol == "tcp" ? tcp : udp)++;
            listeners += p->Listening;
            // No local address may keep an IPv6 zone or bracket.
            EXPECT_EQ(p->LocalIP.find('%'), std::string::npos) << line;
            EXPECT_EQ(p->LocalIP.find('['), std::string::npos) << line;
        }
        EXPECT_EQ(tcp, c.tcp) << c.file;
        EXPECT_EQ(udp, c.udp) << c.file;
        EXPECT_EQ(listeners, c.listeners) << c.file;
    }
}

ServicePortsData Port(const char* local, int64_t port, bool listening, int64_t pid,
                      const char* proto = "tcp") {
    ServicePortsData p;
    p.LocalIP = local;
    p.LocalPort = port;
    p.Listening = listening;
    p.ProcessId = pid;
    p.Protocol = proto;
    p.RemoteIP = listening ? "0.0.0.0" : "10.0.0.5";
    p.RemotePort = listening ? 0 : 50000;
    return p;
}

TEST(MatchToService, TiesByProcessIdThenBySharedListener) {
    ServiceData sql;
    sql.ServiceName = "MSSQLSERVER";
    sql.DisplayName = "SQL Server (MSSQLSERVER)";
    sql.PID = 1234;
    ServiceData web;
    web.ServiceName = "W3SVC";
    web.DisplayName = "W3SVC";
    web.PID = 4;
    ServiceData idle;  // PID 0 ties nothing
    idle.ServiceName = "Idle";
    std::vector<ServiceData> services = {idle, sql, web};

    // Two listeners whose pids belong to SQL Server and W3SVC, then three pid-0 rows: a TCP
    // connection on the W3SVC listener's port 443, the same port over UDP, and port 8080 with no
    // listener.
    std::vector<ServicePortsData> ports = {
        Port("0.0.0.0", 1433, true, 1234), Port("0.0.0.0", 443, true, 4),
        Port("10.0.0.2", 443, false, 0),   Port("10.0.0.2", 443, false, 0, "udp"),
        Port("10.0.0.2", 8080, false, 0),
    };
    // MatchToService works on the vectors passed in, so it is called on a blank record; it returns
    // false here, where two ports stay unmatched, and true below for a list whose only port is
    // tied.
    EXPECT_FALSE(ServicePortsData{}.MatchToService(ports, services));
    EXPECT_EQ(ports[0].ServiceName, "MSSQLSERVER");
    EXPECT_EQ(ports[0].ServiceDisplayName, "SQL Server (MSSQLSERVER)");
    EXPECT_TRUE(ports[0].Found);
    EXPECT_EQ(ports[1].ServiceDisplayName, "W3SVC");  // the name when equal
    // The pid-0 TCP row on port 443 takes the service and pid 4 of the TCP listener on that port.
    EXPECT_EQ(ports[2].ServiceName, "W3SVC");
    EXPECT_EQ(ports[2].ProcessId, 4);
    EXPECT_TRUE(ports[2].Found);
    EXPECT_FALSE(ports[3].Found);  // another protocol
    EXPECT_FALSE(ports[4].Found);

    std::vector<ServicePortsData> tied = {Port("0.0.0.0", 1433, true, 1234)};
    EXPECT_TRUE(ServicePortsData{}.MatchToService(tied, services));
}

TEST(MatchToService, WritesAnEqualDisplayNameEmpty) {
    ServicePortsData p;
    p.ServiceName = "W3SVC";
    p.ServiceDisplayName = "W3SVC";
    // An equal display name reads as empty, while the service name reads as itself.
    EXPECT_EQ(p.DiscoveredServiceDisplayName(), "");
    EXPECT_EQ(p.DiscoveredService(), "W3SVC");
}

}  // namespace
}  // namespace quillet::types
