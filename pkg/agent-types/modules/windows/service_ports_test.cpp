/*
 * Runs CollectServicePorts against staged WMI tables and exec outputs through the test harness.
 * The tests check how TCP rows group into per-service listeners and per-process clients, the IPv4
 * twin added for "::" listeners, naming ports by their process when no service is known, and the
 * netstat fallback. A further test covers formatRemoteIPCount. Tcp builds one connection row, Svc
 * a service bound to a pid, and Find looks up an output entry by service name.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/modules/windows/module_harness_test.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::Harness;
using testing::Stage;

// Arguments follow the column order state, local address, local port, remote address, remote port
// and owning pid. State "2" is a listener and any other state is a connection.
windata::WMIRow Tcp(const char* state, const char* local, const char* lport, const char* remote,
                    const char* rport, const char* pid) {
    return {{"State", state},          {"LocalAddress", local}, {"LocalPort", lport},
            {"RemoteAddress", remote}, {"RemotePort", rport},   {"OwningProcess", pid}};
}

types::ServiceData Svc(const char* name, int64_t pid) {
    types::ServiceData s;
    s.ServiceName = name;
    s.DisplayName = std::string(name) + " display";
    s.PID = pid;
    return s;
}

// Returns the first match as a pointer into out, so out must outlive it; returns nullptr when no
// entry has that service name.
const types::ServicePortsData* Find(const std::vector<types::ServicePortsData>& out,
                                    const std::string& service) {
    for (const auto& e : out)
        if (e.ServiceName == service) return &e;
    return nullptr;
}

TEST(CollectServicePorts, AggregatesTheTcpTable) {
    Harness h;
    Stage st;
    st.wmi["MSFT_NetTCPConnection"] = {
        Tcp("2", "0.0.0.0", "1433", "0.0.0.0", "0", "100"),
        Tcp("5", "10.0.0.2", "1433", "10.0.0.5", "50001", "100"),
        Tcp("5", "10.0.0.2", "1433", "10.0.0.5", "50002", "100"),
        Tcp("2", "::", "443", "::", "0", "200"),
        Tcp("2", "0.0.0.0", "80", "0.0.0.0", "0", "200"),
        Tcp("5", "10.0.0.2", "50100", "10.0.0.9", "5432", "300"),
        Tcp("5", "10.0.0.2", "50101", "10.0.0.9", "1521", "300"),
        Tcp("5", "10.0.0.2", "50102", "10.0.0.9", "3389", "300"),
        Tcp("5", "10.0.0.2", "50103", "192.0.2.1", "22", "300"),
    };
    st.wmi["Win32_Process"] = {
        {{"ProcessId", "300"}, {"Name", "client.exe"}, {"CommandLine", "client.exe -x"}}};
    h.settings.Ignore.IgnoreRemotePorts = {3389};
    h.settings.Lists.IgnoredRemoteIps = {"192.0.2.1"};
    auto& m = h.Load(st);
    std::vector<types::ServiceData> services = {Svc("MSSQLSERVER", 100), Svc("W3SVC", 200)};
    std::vector<types::IP> ips;
    auto out = m.CollectServicePorts(services, ips, false);

    const auto* sql = Find(out, "MSSQLSERVER");
    ASSERT_TRUE(sql);
    ASSERT_EQ(sql->SListeners.size(), 1u);
    ASSERT_EQ(sql->SListeners[0].Connectivity.size(), 1u);
    EXPECT_EQ(sql->SListeners[0].Connectivity[0].LocalIP, "10.0.0.2");
    // The remote address carries its connection count after a semicolon.
    EXPECT_EQ(sql->SListeners[0].Connectivity[0].RemoteIPS, std::vector<std::string>{"10.0.0.5;2"});
    EXPECT_FALSE(sql->SPortCaptureTime.empty());

    // One entry for the web service: "::" 443, its IPv4 twin, and 80.
    const auto* web = Find(out, "W3SVC");
    ASSERT_TRUE(web);
    // Listeners keep table order, and the twin comes last because twins are appended after all
    // table rows; so 80 precedes the 443 twin.
    ASSERT_EQ(web->SListeners.size(), 3u);
    EXPECT_EQ(web->SListeners[0].ListeningIP, "::");
    EXPECT_EQ(web->SListeners[1].ListeningIP, "0.0.0.0");
    EXPECT_EQ(web->SListeners[1].Port, 80);
    EXPECT_EQ(web->SListeners[2].ListeningIP, "0.0.0.0");
    EXPECT_EQ(web->SListeners[2].Port, 443);

    // The process's outbound connections: one entry per remote port; the
    // ignored port and the ignored address are left out.
    int clients = 0;
    for (const auto& e : out) {
        if (e.ServiceDisplayName != "client.exe") continue;
        ASSERT_EQ(e.SClients.size(), 1u);
        EXPECT_TRUE(e.SClients[0].Port == 5432 || e.SClients[0].Port == 1521);
        clients++;
    }
    EXPECT_EQ(clients, 2);
    // Four entries in total: the two services and the two client entries of process 300.
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(h.Score("serviceports.list"), "ok");
}

// Without any service (the service list could not be read) every port
// still takes the name, display name and path of its process.
TEST(CollectServicePorts, ProcessesNameThePortsWithoutServices) {
    // With an empty service list, each port takes its name, display name and executable path from
    // the Win32_Process row of its pid.
    Harness h;
    Stage st;
    st.wmi["MSFT_NetTCPConnection"] = {
        Tcp("2", "0.0.0.0", "1433", "0.0.0.0", "0", "100"),
        Tcp("5", "10.0.0.2", "50100", "10.0.0.9", "5432", "300"),
    };
    st.wmi["Win32_Process"] = {{{"ProcessId", "100"},
                                {"Name", "sqlservr.exe"},
                                {"CommandLine", "sqlservr.exe -sMSSQLSERVER"},
                                {"ExecutablePath", "C:\\SQL\\sqlservr.exe"}},
                               {{"ProcessId", "300"},
                                {"Name", "client.exe"},
                                {"CommandLine", "client.exe -x"},
                                {"ExecutablePath", "C:\\Tools\\client.exe"}}};
    auto& m = h.Load(st);
    std::vector<types::ServiceData> services;
    std::vector<types::IP> ips;
    auto out = m.CollectServicePorts(services, ips, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].ServiceDisplayName, "sqlservr.exe");
    EXPECT_FALSE(out[0].ServiceName.empty());
    EXPECT_EQ(out[0].ServicePath, "C:\\SQL\\sqlservr.exe");
    ASSERT_EQ(out[0].SListeners.size(), 1u);
    EXPECT_EQ(out[1].ServiceDisplayName, "client.exe");
    EXPECT_FALSE(out[1].ServiceName.empty());
    EXPECT_EQ(out[1].ServicePath, "C:\\Tools\\client.exe");
    ASSERT_EQ(out[1].SClients.size(), 1u);
}

// The table's own IPv4 listener has the same addresses, port and pid as the twin would, so no twin
// is added and the entry holds just two listeners.
TEST(CollectServicePorts, NoTwinBesideAnEqualIPv4Listener) {
    Harness h;
    Stage st;
    st.wmi["MSFT_NetTCPConnection"] = {Tcp("2", "::", "443", "::", "0", "200"),
                                       Tcp("2", "0.0.0.0", "443", "0.0.0.0", "0", "200")};
    auto& m = h.Load(st);
    std::vector<types::ServiceData> services = {Svc("W3SVC", 200)};
    std::vector<types::IP> ips;
    auto out = m.CollectServicePorts(services, ips, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].SListeners.size(), 2u);
}

// No TCP table is staged, so ports come from the netstat fixture. udp is true, but the UDP outputs
// are read only on the table path, so port 9 must not appear.
TEST(CollectServicePorts, FallsBackToNetstatWithoutTheTcpTable) {
    Harness h;
    h.settings.GetElements.DiscoverUDP = true;
    Stage st;
    st.exec["NetStat"] =
        testsupport::ReadFile(testsupport::FixturePath("netstat/win10_en_netstat-aon_jc.txt"));
    st.exec["NetStatUDP"] = "UDP    0.0.0.0:9   *:*   1";  // not read on this path
    st.wmi["Win32_Process"] = {{{"ProcessId", "1712"},
                                {"Name", "svchost.exe"},
                                {"CommandLine", "C:\\Windows\\system32\\svchost.exe -k RPCSS"}}};
    auto& m = h.Load(st);
    std::vector<types::ServiceData> services = {Svc("RpcSs", 1712)};
    std::vector<types::IP> ips;
    auto out = m.CollectServicePorts(services, ips, true);
    const auto* rpc = Find(out, "RpcSs");
    ASSERT_TRUE(rpc);
    EXPECT_EQ(rpc->SListeners[0].Port, 135);
    for (const auto& e : out)
        for (const auto& l : e.SListeners) EXPECT_NE(l.Port, 9);
    EXPECT_GT(out.size(), 10u);
}

// Counts are written as "address;count", and "*" becomes the any address of the requested family.
TEST(FormatRemoteIPCount, WritesTheAnyAddressByFamily) {
    EXPECT_EQ(common::formatRemoteIPCount("10.1.2.3", 4, false), "10.1.2.3;4");
    EXPECT_EQ(common::formatRemoteIPCount("*", 1, true), "::;1");
    EXPECT_EQ(common::formatRemoteIPCount("*", 1, false), "0.0.0.0;1");
}

}  // namespace
}  // namespace quillet::windows
