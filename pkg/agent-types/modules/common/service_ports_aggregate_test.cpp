// The aggregation of port entries as a whole: every entry of the result as
// the payload writes it and with the fields the discoverers read, and the
// raw entries as the process names leave them, for a port table that holds
// each kind of entry the rules tell apart.
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "test/support/testsupport.h"

namespace quillet::common {
namespace {

using types::ServicePortsData;

// A listening entry whose remote address is the any-address of its family; the remote port stays
// 0.
ServicePortsData Listen(const char* ip, int64_t port, int64_t pid, bool v6 = false,
                        const char* protocol = "tcp") {
    ServicePortsData e;
    e.Listening = true;
    e.LocalIP = ip;
    e.LocalPort = port;
    e.RemoteIP = v6 ? "::" : "0.0.0.0";
    e.ProcessId = pid;
    e.IsTcp6 = v6;
    e.Protocol = protocol;
    return e;
}

// A connection entry with Listening left false.
ServicePortsData Connect(const char* local, int64_t lport, const char* remote, int64_t rport,
                         int64_t pid, bool v6 = false, const char* protocol = "tcp") {
    ServicePortsData e;
    e.LocalIP = local;
    e.LocalPort = lport;
    e.RemoteIP = remote;
    e.RemotePort = rport;
    e.ProcessId = pid;
    e.IsTcp6 = v6;
    e.Protocol = protocol;
    return e;
}

types::ServiceData Service(const char* name, const char* display, int64_t pid) {
    types::ServiceData s;
    s.ServiceName = name;
    s.DisplayName = display;
    s.PID = pid;
    return s;
}

// The command line is the path followed by " -x".
types::Process Program(int64_t pid, const char* name, const char* path) {
    types::Process p;
    p.PID = pid;
    p.Command = name;
    p.Cmd = std::string(path) + " -x";
    p.ExecutablePath = path;
    return p;
}

// A port table with listeners of services, of processes and of nobody, on
// any address, on one address and on IPv6; inbound connections to each, to
// nobody, from ignored addresses and ports; outbound connections of the
// listening services and of programs that listen on nothing.
std::vector<ServicePortsData> Table() {
    return {
        Listen("0.0.0.0", 1433, 100),
        Listen("10.0.0.2", 1434, 100),
        Listen("*", 1433, 100, true),
        Listen("::", 443, 200, true),
        Listen("0.0.0.0", 80, 200),
        Listen("10.0.0.2", 8080, 300),
        Listen("0.0.0.0", 0, 300),
        Listen("0.0.0.0", 135, 0),
        Listen("0.0.0.0", 445, 0),
        Listen("0.0.0.0", 5985, 100),
        Listen("0.0.0.0", 161, 400, false, "udp"),
        Connect("10.0.0.2", 1433, "10.0.0.5", 50001, 100),
        Connect("10.0.0.2", 1433, "10.0.0.5", 50002, 100),
        Connect("10.0.0.2", 1433, "10.0.0.6", 50003, 100),
        Connect("10.0.0.2", 1434, "10.0.0.5", 50004, 100),
        Connect("fe80::2", 1433, "fe80::5", 50005, 100, true),
        Connect("10.0.0.2", 443, "*", 50006, 200),
        Connect("fe80::2", 443, "fe80::7", 50007, 200, true),
        Connect("10.0.0.2", 8080, "10.0.0.8", 50008, 300),
        Connect("10.0.0.3", 8080, "10.0.0.8", 50009, 300),
        Connect("10.0.0.2", 135, "10.0.0.9", 50010, 0),
        Connect("10.0.0.2", 50100, "10.0.0.9", 5432, 300),
        Connect("10.0.0.2", 50101, "10.0.0.9", 5432, 300),
        Connect("10.0.0.2", 50102, "10.0.0.10", 5432, 300),
        Connect("10.0.0.2", 50103, "10.0.0.9", 1521, 300),
        Connect("10.0.0.2", 50104, "10.0.0.9", 8080, 300),
        Connect("10.0.0.2", 50105, "10.0.0.9", 0, 300),
        Connect("10.0.0.2", 50106, "192.0.2.1", 22, 300),
        Connect("10.0.0.2", 50107, "198.51.100.1", 22, 300),
        Connect("169.254.0.1", 50108, "10.0.0.9", 22, 300),
        Connect("10.0.0.2", 50109, "10.0.0.9", 3389, 300),
        Connect("10.0.0.2", 50110, "10.0.0.11", 443, 500),
        Connect("10.0.0.2", 50111, "10.0.0.11", 443, 500),
        Connect("10.0.0.2", 50112, "10.0.0.11", 443, 600),
        Connect("10.0.0.2", 50113, "10.0.0.12", 53, 500, false, "udp"),
        Connect("10.0.0.2", 50114, "10.0.0.12", 53, 0),
    };
}

// A set capture time is shown as "<now>" so the fixture does not depend on the clock; the fields
// read by discoverers precede the JSON.
std::string Entry(const ServicePortsData& e) {
    ServicePortsData shown = e;
    shown.SPortCaptureTime = e.SPortCaptureTime.empty() ? "" : "<now>";
    json::Writer w;
    shown.WriteJson(w);
    return gofmt::Sprintf("%s|%s|%s|%s:%d>%s:%d|%s|%t|%d|%t|%t %s", e.ServiceName,
                          e.ServiceDisplayName, e.ServicePath, e.LocalIP, e.LocalPort, e.RemoteIP,
                          e.RemotePort, e.Protocol, e.Listening, e.ProcessId, e.IsTcp6, e.Found,
                          w.Take());
}

TEST(ProcessServicePortsWhole, EntriesOfEachKindOfPort) {
    struct Case {
        const char* name;
        std::vector<types::ServiceData> services;
        bool processes;
    };
    // MSSQLSERVER and WinRM share pid 100, W3SVC has 200, and no service owns pids 300 to 600 or
    // the pid 0 entries.
    const std::vector<types::ServiceData> services = {
        Service("MSSQLSERVER", "SQL Server (MSSQLSERVER)", 100), Service("W3SVC", "W3SVC", 200),
        Service("WinRM", "Windows Remote Management", 100)};
    const Case cases[] = {
        {"services_and_processes", services, true},
        {"services_only", services, false},
        {"processes_only", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings::Settings s;
        s.Ignore.IgnoreRemoteIps = {"198.51.100.1"};
        s.Lists.IgnoredRemoteIps = {"192.0.2.1", "169.254.0.1"};
        s.Lists.WinListeningPorts = {445};
        s.Lists.WinRemotePorts = {3389};
        CommonModule m;
        m.Settings = &s;
        // No program has pid 200 or 600, so entries of those pids can take no process names.
        std::vector<types::Process> programs = {
            Program(300, "client.exe", "C:\\Tools\\client.exe"),
            Program(400, "snmp.exe", "C:\\Windows\\System32\\snmp.exe"),
            Program(100, "sqlservr.exe", "C:\\SQL\\sqlservr.exe"),
            Program(500, "agent.exe", "C:\\Agent\\agent.exe")};
        std::vector<ServicePortsData> raw = Table();
        // raw is passed by reference and may be renamed by process names; printing it afterwards
        // shows what the naming left. With no processes the naming step is skipped entirely.
        auto out = m.ProcessServicePorts(c.services, {}, c.processes ? &programs : nullptr, raw);
        std::string got;
        for (const auto& e : out) got += "entry " + Entry(e) + "\n";
        for (const auto& e : raw) got += "raw " + Entry(e) + "\n";
        const std::string want = testsupport::ReadFile(
            testsupport::SourcePath("pkg/agent-types/modules/common/testdata/service_ports_" +
                                    std::string(c.name) + ".txt"));
        ASSERT_FALSE(want.empty()) << "set-up: fixture of " << c.name << " missing";
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace quillet::common
