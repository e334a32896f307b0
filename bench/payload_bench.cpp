// Encodes a payload of realistic size (3,000 software entries, 500 services,
// 2,000 service-port records, 200 parts) and prints the encoding time and the
// size of the document.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pkg/agent-types/types/payload.h"

using namespace quillet;
using namespace quillet::types;

namespace {

// Joins a prefix and a number, so N("SN", 900007) gives "SN900007"; the loops below use it to make
// each name unique by its index.
std::string N(const char* prefix, int i) {
    return prefix + std::to_string(i);
}

// Builds the payload from loop indices alone, with no clock or randomness, so every run of the
// benchmark encodes the same content. It holds 8 addresses, 200 parts, 12 mount points, 500
// services, 2,000 service-port records, 3,000 software entries and six score bases.
Payload BuildPayload() {
    Payload p;
    p.Type = "agent";
    p.ToolVersion = "19.07.10";
    p.Version = 3;
    Device& d = p.Device;
    d.Name = "WIN-APP-SERVER-01";
    d.Domain = "corp.example.com";
    d.Manufacturer = "Contoso Hardware";
    d.Hardware = "ProServer 9000 Gen10";
    d.SerialNumber = "CZ1234ABCD";
    d.UUID = "4C4C4544-0042-3910-8036-B4C04F4E3132";
    d.OS = "Windows Server 2019 Datacenter";
    d.OSVersion = "10.0.17763";
    d.OSVersionNumber = "17763";
    d.Memory = 65536;
    d.CPUCount = 2;
    d.CPUCore = 16;
    d.CoreThread = 2;
    d.CPUPower = 2600;
    d.HddCount = 4;
    d.HddSize = 3725.5;
    d.SetExtraField("domain_role", json::Value("Member Server"));
    d.SetExtraField("tpm_enabled", json::Value(true));
    d.SetExtraField("last_boot_time", json::Value("2024-01-01T00:00:00Z"));

    // The IP, MAC and subnet of one interface share index i, and the MAC's port name copies the
    // IP's tag, so both lists name the same adapter; only i == 0 is the default.
    for (int i = 0; i < 8; ++i) {
        IP ip;
        ip.Address = "10.20." + std::to_string(i) + ".15";
        ip.Tag = N("Ethernet ", i);
        ip.IsNicDefault = i == 0;
        p.IPs.push_back(ip);
        Mac m;
        m.Address = "00:50:56:9A:0" + std::to_string(i) + ":1F";
        m.PortName = ip.Tag;
        p.Macs.push_back(m);
        Subnet s;
        s.Network = "10.20." + std::to_string(i) + ".0";
        s.MaskBits = "24";
        p.Subnets.push_back(s);
    }
    for (int i = 0; i < 200; ++i) {
        Part part;
        part.Name = N("PCI Device ", i);
        part.Type = i % 5 == 0 ? "HDD" : "PCI";
        part.Manufacturer = "Contoso Semiconductors & Co <EMEA>";
        part.ModelNumber = N("PCI\\VEN_8086&DEV_", 1000 + i);
        part.Description = "Standard controller for the device number " + std::to_string(i);
        part.SerialNumber = N("SN", 900000 + i);
        // Only every fifth part (40 of 200, the ones typed "HDD" just above) gets disk and SCSI
        // fields; the others leave them unset.
        if (i % 5 == 0) {
            part.HDDRPM = 7200;
            part.HDDSize = 1024;
            part.SCSIBus = 0;
            part.SCSIPort = i % 4;
        }
        part.ExtraInfo["pnp_device_id"] = json::Value(part.ModelNumber + "\\3&11583659&0&F8");
        p.Parts.push_back(std::move(part));
    }
    for (int i = 0; i < 12; ++i) {
        MountPoint mp;
        // 'C' + i for i from 0 to 11 gives the letters C through N, twelve distinct drive names.
        mp.MountPoint = std::string(1, static_cast<char>('C' + i)) + ":";
        mp.Label = N("Volume", i);
        mp.FileSystemType = "NTFS";
        mp.Capacity = 536870912000LL;
        // Adding i keeps the free capacity of each volume distinct.
        mp.FreeCapacity = 134217728000LL + i;
        mp.DriveType = "Local Disk";
        p.MountPoints.push_back(mp);
    }
    for (int i = 0; i < 500; ++i) {
        ServiceData s;
        s.ServiceName = N("ServiceName", i);
        s.DisplayName = "Contoso Service Host for component " + std::to_string(i);
        s.SCaption = s.DisplayName;
        s.Description = "Provides the background work of component " + std::to_string(i) +
                        ". If this service is stopped, dependent services will fail to start.";
        s.StartMode = i % 3 == 0 ? "Manual" : "Auto";
        s.State = i % 2 == 0 ? "Running" : "Stopped";
        s.Status = "OK";
        s.User = i % 4 == 0 ? "NT AUTHORITY\\LocalService" : "LocalSystem";
        s.Path = "c:\\program files\\contoso\\component" + std::to_string(i) +
                 "\\svchost.exe -k netsvcs -p";
        // The PID is set only for even i, the same services that were given the state "Running".
        s.PID = i % 2 == 0 ? 1000 + i : 0;
        // Every 25th service (20 of 500) becomes a scheduled task with hours, days and an install
        // date. Its StartMode overwrites the "Manual" or "Auto" set earlier, so this block must
        // stay after that assignment.
        if (i % 25 == 0) {
            s.StartMode = "scheduled";
            s.TaskName = N("\\Microsoft\\Windows\\Task", i);
            s.Hours = {-1, 4};
            s.DayOfWeek = {1, 3, 5};
            s.InstallDate = Time::FromUnix(1600000000 + i * 86400, 0, 3600);
        }
        p.Services.push_back(std::move(s));
    }
    // The 2,000 records cycle over the 500 service names by i % 500, so each name appears four
    // times. Each record has one listener on port 1024 + i (1024 to 3023).
    for (int i = 0; i < 2000; ++i) {
        ServicePortsData sp;
        sp.ServiceName = N("ServiceName", i % 500);
        sp.ServiceDisplayName = "Contoso Service Host for component " + std::to_string(i % 500);
        sp.Found = true;
        sp.Protocol = i % 3 == 0 ? "udp" : "tcp";
        sp.SPortCaptureTime = "2024-05-01T10:00:00Z";
        ServicePortsListiners l;
        l.ListeningIP = "0.0.0.0";
        l.Port = 1024 + i;
        l.Protocol = sp.Protocol;
        ServicePortsConnectivity c;
        c.LocalIP = "10.20.0.15";
        // i % 250 keeps the last octet of the first remote address between 0 and 249.
        c.RemoteIPS = {"10.30.1." + std::to_string(i % 250) + ":3", "10.30.2.7:1"};
        l.Connectivity.push_back(c);
        sp.SListeners.push_back(l);
        // Every fourth record also gets a client on port 443 that reuses the listener's
        // connectivity entry.
        if (i % 4 == 0) {
            ServicePortsClients cl;
            cl.Port = 443;
            cl.Protocol = "tcp";
            cl.Connectivity.push_back(c);
            sp.SClients.push_back(cl);
        }
        p.ServicePorts.push_back(std::move(sp));
    }
    // Every tenth entry (300 of 3,000) is a security update numbered 4000000 + i. The version is
    // built from i % 20, i % 7 and 1000 + i; for example, i = 23 gives "3.2.1023".
    for (int i = 0; i < 3000; ++i) {
        SoftwareData sw;
        sw.Package = i % 10 == 0 ? N("Security Update for Windows (KB", 4000000 + i) + ")"
                                 : "Contoso Application Suite Component " + std::to_string(i);
        sw.Version =
            std::to_string(i % 20) + "." + std::to_string(i % 7) + "." + std::to_string(1000 + i);
        sw.Vendor = "Contoso Corporation";
        sw.Architecture = i % 2 == 0 ? "64-bit" : "32-bit";
        sw.InstallLocation = "C:\\Program Files\\Contoso\\Component" + std::to_string(i) + "\\";
        sw.Date = JSONTime(Time::FromUnix(1500000000 + i * 3600));
        p.Software.push_back(std::move(sw));
    }
    p.Target.Tool = "agent";
    p.Target.Type = "windows";
    p.Target.Server = "localhost";
    p.Target.ScanStartTime = Time::FromUnix(1714557600, 123456789, 7200);
    p.Target.ScanEndTime = Time::FromUnix(1714557660, 0, 7200);
    // Adds one score base for each of the six keys, all with DiscoveryScoreOK and false as the
    // first argument.
    for (const char* key : {ScoreKeyDeviceName, ScoreKeySoftwareList, ScoreKeyServicesList,
                            ScoreKeyServiceportsList, ScoreKeyPartsList, ScoreKeyNetworkList}) {
        p.Target.addScoreBase(false, DiscoveryScoreOK, {key});
    }
    return p;
}

}  // namespace

int main() {
    Payload p = BuildPayload();
    // With 20 runs, ms[runs / 2] after sorting is ms[10], the upper of the two middle times.
    const int runs = 20;
    std::vector<double> ms;
    size_t size = 0;
    for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        // The payload is encoded again on each run, and the size is taken from the last run. Since
        // p never changes, every run yields the same size.
        std::string out = json::Encode(p);
        auto end = std::chrono::steady_clock::now();
        size = out.size();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // Sorting puts the fastest run at front() and the slowest at back() for the printout.
    std::sort(ms.begin(), ms.end());
    std::printf(
        "payload encoding: %zu software, %zu services, %zu service ports, %zu parts\n"
        "output size: %zu bytes\n"
        "encoding time over %d runs: min %.3f ms, median %.3f ms, max %.3f ms\n",
        p.Software.size(), p.Services.size(), p.ServicePorts.size(), p.Parts.size(), size, runs,
        ms.front(), ms[runs / 2], ms.back());
    return 0;
}
