// Ties connections to services and processes and aggregates them: 2,000
// services, 5,000 processes and 20,000 connections, then ten times each, and
// prints the time of each run and the ratio (n log n growth gives about 11.5).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/settings/settings.h"

using namespace quillet;

namespace {

struct Input {
    std::vector<types::ServiceData> services;
    std::vector<types::Process> processes;
    std::vector<types::ServicePortsData> ports;
};

std::string Ip(int i) {
    return "10." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) + "." +
           std::to_string(i & 255);
}

Input Build(int services, int processes, int connections) {
    Input in;
    for (int i = 0; i < services; ++i) {
        types::ServiceData s;
        s.ServiceName = "svc" + std::to_string(i);
        s.DisplayName = "Service " + std::to_string(i);
        s.PID = 1000 + i;
        in.services.push_back(std::move(s));
    }
    for (int i = 0; i < processes; ++i) {
        types::Process p;
        p.PID = 1000 + services + i;
        p.Command = "proc" + std::to_string(i) + ".exe";
        p.Cmd = "C:\\apps\\proc" + std::to_string(i) + ".exe -run";
        p.ExecutablePath = "C:\\apps\\proc" + std::to_string(i) + ".exe";
        in.processes.push_back(std::move(p));
    }
    const int owners = services + processes;
    // One listener per owner, the rest inbound and outbound connections.
    for (int i = 0; i < owners && static_cast<int>(in.ports.size()) < connections; ++i) {
        types::ServicePortsData l;
        l.Protocol = "tcp";
        l.LocalIP = "0.0.0.0";
        l.LocalPort = 10000 + i % 50000;
        l.RemoteIP = "0.0.0.0";
        l.Listening = true;
        l.ProcessId = 1000 + i;
        in.ports.push_back(std::move(l));
    }
    for (int i = 0; static_cast<int>(in.ports.size()) < connections; ++i) {
        types::ServicePortsData c;
        c.Protocol = "tcp";
        c.LocalIP = "10.200.0.1";
        c.RemoteIP = Ip(i % 40000);
        c.ProcessId = 1000 + (i * 7) % owners;
        if (i % 2 == 0) {
            c.LocalPort = 10000 + (c.ProcessId - 1000) % 50000;  // inbound
            c.RemotePort = 40000 + i % 20000;
        } else {
            c.LocalPort = 49152 + i % 16000;  // outbound
            c.RemotePort = 1433 + i % 7;
        }
        in.ports.push_back(std::move(c));
    }
    return in;
}

double Run(int services, int processes, int connections) {
    Input in = Build(services, processes, connections);
    settings::Settings s;
    common::CommonModule m;
    m.Settings = &s;
    auto start = std::chrono::steady_clock::now();
    auto out = m.ProcessServicePorts(in.services, {}, &in.processes, in.ports);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("services %6d  processes %6d  connections %7d  -> %6zu records  %10.1f ms\n",
                services, processes, connections, out.size(), ms);
    return ms;
}

}  // namespace

int main() {
    double base = Run(2000, 5000, 20000);
    double large = Run(20000, 50000, 200000);
    std::printf("ratio at ten times the input: %.1f (n log n: %.1f, n squared: 100)\n",
                base > 0 ? large / base : 0.0, 10.0 * std::log(200000.0) / std::log(20000.0));
    return 0;
}
