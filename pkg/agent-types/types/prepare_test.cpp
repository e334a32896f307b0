/*
 * Runs Payload::Prepare end to end with settings built from BaseSettings and, where the module
 * matters, a FakeModule that records the order of its calls, then checks fields of the prepared
 * payload. The tests cover target metadata and sudo results, device name formats, domain stripping
 * for host and guests, software and service ignore lists, web-service de-duplication, network
 * clean-up, device defaults, virtual-machine rules, the service-ports-only early return and
 * application config files. ClearSoftware, ClearServiceData and VerifyIgnored are also called
 * directly to fix their matching rules: letter case, trimming and duplicates.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/module.h"
#include "pkg/agent-types/types/payload.h"

namespace quillet::types {
namespace {

// Each overridden getter appends its own name before answering, so a test can assert which module
// methods Prepare asks and in what order. FillErrorCounts writes fixed counters (3, 10, 2, 1) that
// the target must show afterwards. The public fields choose the answers and are set before Prepare
// runs.
class FakeModule : public Module {
  public:
    std::vector<std::string> calls;
    std::string os = "Windows";
    bool noSudo = false;
    bool sudoer = false;
    int64_t sudoCommands = 0;
    bool sudoFailed = false;

    void CloseConnection() override { calls.push_back("CloseConnection"); }
    void FillErrorCounts(DiscoveryTarget& t) override {
        calls.push_back("FillErrorCounts");
        t.TotalParseWarnings = 3;
        t.TotalCmds = 10;
        t.TotalCmdErrors = 2;
        t.TotalCmdNotFound = 1;
    }
    // Module requires these overrides; none of them appears in the call list that the target test
    // expects.
    result::Error GetLastConnectionError() override { return {}; }
    bool GetNoSudo() override {
        calls.push_back("GetNoSudo");
        return noSudo;
    }
    std::string GetOSString() override {
        calls.push_back("GetOSString");
        return os;
    }
    std::shared_ptr<Payload> GetPayload() override { return nullptr; }
    int64_t GetSudoCmdCounter() override {
        calls.push_back("GetSudoCmdCounter");
        return sudoCommands;
    }
    std::string GetSudoError() override {
        calls.push_back("GetSudoError");
        return "sudo: a password is required";
    }
    bool GetSudoFailed() override {
        calls.push_back("GetSudoFailed");
        return sudoFailed;
    }
    bool GetSudoerStatus() override {
        calls.push_back("GetSudoerStatus");
        return sudoer;
    }
};

// OS details and stored config files are switched on here because otherwise ApplyOSDetails would
// wipe the OS fields and ClearAppConfigs would empty application files in every test. Tests that
// need either one off switch it off themselves.
settings::Settings BaseSettings() {
    settings::Settings s;
    s.GetElements.OSDetails = true;
    s.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    return s;
}

// The start time is fixed so ScanStartTime can be compared exactly; the end time comes from
// Time::Now and is only checked for not being zero.
void Prep(Payload& p, const settings::Settings& s, Module* m = nullptr) {
    p.Prepare(s, m, Time::FromUnix(1700000000));
}

TEST(Prepare, TargetFieldsAndModuleCounters) {
    settings::Settings s = BaseSettings();
    s.ToolInfo = {"agent", "2.5.0"};
    s.VServerTask.ID = 17;
    s.VServerTask.TaskType = "discovery";
    s.VServerTask.JobID = "job-7";
    s.VServerTask.Level = 2;
    Payload p;
    // The exception is set beforehand to show that FillTarget clears it rather than leaving it as
    // it was.
    p.Target.IsDiscoveryException = true;
    p.Target.DiscoveryExceptionMessage = "old";
    FakeModule m;
    Prep(p, s, &m);

    EXPECT_EQ(p.Version, 3);
    EXPECT_EQ(p.ToolVersion, "2.5.0");
    const DiscoveryTarget& t = p.Target;
    EXPECT_EQ(t.TaskID, 17);
    EXPECT_EQ(t.TaskType, "discovery");
    EXPECT_EQ(t.JobID, "job-7");
    EXPECT_EQ(t.Level, 2);
    EXPECT_EQ(t.Tool, "agent");
    EXPECT_TRUE(t.PortCheck && t.Authorization && t.SupportedOS);
    EXPECT_FALSE(t.IsDiscoveryException);
    EXPECT_EQ(t.DiscoveryExceptionMessage, "");
    EXPECT_EQ(t.TotalParseWarnings, 3);
    EXPECT_EQ(t.TotalCmds, 10);
    EXPECT_EQ(t.TotalCmdErrors, 2);
    EXPECT_EQ(t.TotalCmdNotFound, 1);
    EXPECT_EQ(t.ScanStartTime.Unix(), 1700000000);
    EXPECT_FALSE(t.ScanEndTime.IsZero());
    EXPECT_EQ(p.Device.OS, "Windows");
    EXPECT_EQ(p.Device.OSAccuracy, 50);
    // The fake reports no sudo commands and no sudoer status, so the sudo result is never recorded
    // and stays absent.
    EXPECT_FALSE(t.IsSudoFailed.has_value());
    // GetSudoFailed and GetSudoError are missing from the expected calls because the sudo branch
    // was not entered; the calls must also come in exactly this order.
    EXPECT_EQ(m.calls, (std::vector<std::string>{"FillErrorCounts", "GetOSString", "GetNoSudo",
                                                 "GetSudoerStatus", "GetSudoCmdCounter"}));

    // The task's service-ports switch empties the job identifier.
    s.VServerTask.GetServicePortsOnly = true;
    // A second run reuses the same fake, whose call list keeps growing; only the job identifier is
    // checked, so that does not matter.
    Payload q;
    Prep(q, s, &m);
    EXPECT_EQ(q.Target.JobID, "");
}

TEST(Prepare, OperatingSystemNameFromTheModuleOnlyWhenMissing) {
    settings::Settings s = BaseSettings();
    FakeModule m;
    Payload known;
    known.Device.OS = "Microsoft Windows 11 Pro";
    // With an OS already known, GetOSString is not asked and the accuracy keeps whatever value it
    // had, here 0.
    known.Device.OSAccuracy = 0;
    Prep(known, s, &m);
    EXPECT_EQ(known.Device.OS, "Microsoft Windows 11 Pro");
    EXPECT_EQ(known.Device.OSAccuracy, 0);

    // An empty answer from the module still sets the accuracy to 50, because AskModule checks only
    // whether the device's OS was empty, not what the module returned.
    m.os = "";
    Payload blank;
    Prep(blank, s, &m);
    EXPECT_EQ(blank.Device.OS, "");
    EXPECT_EQ(blank.Device.OSAccuracy, 50);

    // A guest is prepared without a module and keeps its empty name.
    Payload guest;
    // Without a module, AskModule is skipped entirely, so the OS accuracy and the command counters
    // keep their zero defaults.
    Prep(guest, s);
    EXPECT_EQ(guest.Device.OS, "");
    EXPECT_EQ(guest.Device.OSAccuracy, 0);
    EXPECT_EQ(guest.Target.TotalCmds, 0);
}

// Prepare records the sudo result only when (commands > 0 or sudoer) and not noSudo. In the first
// case neither holds, so even a failure stays absent. In the second, sudoer status records false
// without a message. In the third, two commands record true and fetch the error text. In the
// fourth, noSudo overrides both and leaves the result absent.
TEST(Prepare, SudoOutcome) {
    struct Case {
        bool noSudo, sudoer;
        int64_t commands;
        bool failed;
        const char* want;  // nullptr: absent
        const char* message;
    } cases[] = {
        {false, false, 0, true, nullptr, ""},
        {false, true, 0, false, "false", ""},
        {false, false, 2, true, "true", "sudo: a password is required"},
        {true, true, 2, true, nullptr, ""},
    };
    for (const Case& c : cases) {
        FakeModule m;
        m.noSudo = c.noSudo;
        m.sudoer = c.sudoer;
        m.sudoCommands = c.commands;
        m.sudoFailed = c.failed;
        Payload p;
        Prep(p, BaseSettings(), &m);
        if (c.want == nullptr) {
            EXPECT_FALSE(p.Target.IsSudoFailed.has_value());
        } else {
            ASSERT_TRUE(p.Target.IsSudoFailed.has_value());
            // want is compared as text, so "true" expects a recorded failure and "false" a
            // recorded success.
            EXPECT_EQ(*p.Target.IsSudoFailed, std::string(c.want) == "true");
        }
        EXPECT_EQ(p.Target.SudoErrorMessage, c.message);
    }
}

// Only formats 2 to 4 change anything; 0, 1 and 5 leave the name as it was. The domain and the
// name lose their surrounding dots before they are joined. The already-qualified test is a plain
// substring search, so an empty domain (or one made only of dots) counts as found at position 0:
// format 2 and format 3 then do nothing, while format 4 still adds the old name as an alias. For
// example, format 4 with "host.corp" and "corp." trims the domain to "corp", finds it, and only
// adds "host.corp" as an alias.
TEST(Prepare, DeviceNameFormats) {
    struct Case {
        int format;
        const char* name;
        const char* domain;
        const char* wantName;
        std::vector<std::string> wantAliases;
    } cases[] = {
        {0, "host", "corp", "host", {}},
        {1, "host", "corp", "host", {}},
        {5, "host", "corp", "host", {}},
        {2, "host", "corp.example.", "host.corp.example", {}},
        {2, "host", "corp.example", "host.corp.example", {}},
        {2, "host.", ".corp.example", "host.corp.example", {}},
        {2, "host", "", "host", {}},
        // A domain made only of dots is no domain.
        {2, "host", ".", "host", {}},
        // Already qualified, also when the domain carries a trailing dot.
        {2, "host.corp.example", "corp.example", "host.corp.example", {}},
        {2, "host.corp.example", "corp.example.", "host.corp.example", {}},
        // A plain substring test.
        {2, "corphost", "corp", "corphost", {}},
        {3, "host", "corp", "host", {"host.corp"}},
        {3, "host", "", "host", {}},
        {3, "host.corp", "corp", "host.corp", {}},
        {4, "host", "corp", "host.corp", {"host"}},
        {4, "host", "", "host", {"host"}},
        {4, "host.corp", "corp.", "host.corp", {"host.corp"}},
    };
    for (const Case& c : cases) {
        settings::Settings s = BaseSettings();
        s.DiscoveryOptions.DeviceNameFormat = c.format;
        Payload p;
        p.Device.Name = c.name;
        p.Device.Domain = c.domain;
        Prep(p, s);
        std::string label = std::to_string(c.format) + " " + c.name + " / " + c.domain;
        EXPECT_EQ(p.Device.Name, c.wantName) << label;
        EXPECT_EQ(p.Device.Aliases, c.wantAliases) << label;
        std::string joined;
        // Builds the comma-joined form that JoinAliases is expected to produce; with no aliases
        // the expected string is empty, because JoinAliases only writes when the list has entries.
        for (const std::string& a : c.wantAliases) joined += (joined.empty() ? "" : ",") + a;
        EXPECT_EQ(p.Device.AliasesString, joined) << label;
        // The raw name and domain are taken before any format is applied, so they keep the input
        // with its dots as given.
        EXPECT_EQ(p.Device.RawName, c.name) << label;
        EXPECT_EQ(p.Device.RawDomain, c.domain) << label;
    }
}

// Stripping keeps everything before the first dot. "srv" has no dot, so the whole name stays.
// ".corp" has its dot at position 0 and becomes empty. An empty name is skipped.
TEST(Prepare, StripDomainSuffixForHostAndGuests) {
    struct Case {
        const char* name;
        bool strip;
        const char* want;
    } cases[] = {
        {"srv.corp.local", true, "srv"},
        {"srv.corp.local", false, "srv.corp.local"},
        {"srv", true, "srv"},
        {"", true, ""},
        {".corp", true, ""},
    };
    for (const Case& c : cases) {
        settings::Settings s = BaseSettings();
        s.DiscoveryOptions.StripDomainSuffix = c.strip;
        Payload p;
        p.Device.Name = c.name;
        auto guest = std::make_shared<Payload>();
        guest->Device.Name = c.name;
        guest->Device.Domain = "corp";
        guest->Device.Aliases = {"a", "b"};
        // The null guest is skipped when the guests' devices are gathered; the real guest is
        // stripped, keeps its raw values and has its aliases joined like the host.
        p.Containers = {guest, nullptr};
        Prep(p, s);
        EXPECT_EQ(p.Device.Name, c.want) << c.name;
        EXPECT_EQ(p.Device.RawName, c.name) << c.name;
        EXPECT_EQ(guest->Device.Name, c.want) << c.name;
        EXPECT_EQ(guest->Device.RawName, c.name) << c.name;
        EXPECT_EQ(guest->Device.RawDomain, "corp");
        EXPECT_EQ(guest->Device.AliasesString, "a,b");
        // The host is marked as a virtual host because Containers is not empty, even though one of
        // its entries is null.
        EXPECT_EQ(p.Device.IsItVirtualHost, "yes");
    }
}

// A negative date means the record gets no install date, which the duplicate rule treats
// differently from a dated one.
SoftwareData Sw(const std::string& package, const std::string& version = "1.0", int64_t date = -1,
                const std::string& vendor = "") {
    SoftwareData s;
    s.Package = package;
    s.Version = version;
    s.Vendor = vendor;
    if (date >= 0) s.Date = JSONTime(Time::FromUnix(date));
    return s;
}

// The vendor is appended so that records with the same package name, which the duplicate tests
// tell apart by vendor, give different strings.
std::vector<std::string> Packages(const Payload& p) {
    std::vector<std::string> out;
    for (const SoftwareData& s : p.Software) out.push_back(s.Package + "@" + s.Vendor);
    return out;
}

TEST(ClearSoftware, PatternsAndExactNames) {
    Payload p;
    p.Software = {Sw("Microsoft Edge"), Sw("microsoft edge update"),
                  Sw("Notepad++"),      Sw("Update for Windows"),
                  Sw("7-Zip"),          Sw("7-zip")};
    // A capital pattern anchored at the start is case sensitive; the exact
    // list is not. A pattern that does not compile is skipped.
    p.ClearSoftware({"^Microsoft", "(unclosed", "for Win"}, {"7-ZIP"});
    // Of the six records, "^Microsoft" removes only the capitalised Edge, "for Win" removes the
    // Windows update, and the exact name removes both 7-Zip spellings.
    EXPECT_EQ(Packages(p), (std::vector<std::string>{"microsoft edge update@", "Notepad++@"}));
}

TEST(ClearSoftware, OneNameAndVersionKeepsTheLaterInstall) {
    struct Case {
        std::vector<SoftwareData> in;
        std::vector<std::string> want;
    } cases[] = {
        // Later install survives at its own position.
        {{Sw("A", "1", 100, "old"), Sw("B"), Sw("A", "1", 200, "new")}, {"B@", "A@new"}},
        {{Sw("A", "1", 200, "new"), Sw("B"), Sw("A", "1", 100, "old")}, {"A@new", "B@"}},
        // Same second: the later one in the list.
        {{Sw("A", "1", 100, "first"), Sw("A", "1", 100, "second")}, {"A@second"}},
        // Without dates the first one stays.
        {{Sw("A", "1", -1, "first"), Sw("A", "1", 100, "second")}, {"A@first"}},
        {{Sw("A", "1", 100, "first"), Sw("A", "1", -1, "second")}, {"A@first"}},
        // Version and letter case tell records apart.
        {{Sw("A", "1"), Sw("A", "2"), Sw("a", "1")}, {"A@", "A@", "a@"}},
    };
    // ClearSoftware is called directly with empty lists because FilterSoftware does not call it at
    // all when both lists are empty; the duplicate rule is checked on its own here.
    for (Case& c : cases) {
        Payload p;
        p.Software = c.in;
        p.ClearSoftware({}, {});
        EXPECT_EQ(Packages(p), c.want);
    }
}

// The server's own list always applies and removes "Server-Listed" regardless of letter case. The
// global lists are chosen by whether the OS contains "windows": on Ubuntu the Linux exact name
// removes LinExact, and its pattern "Lin" has nothing left to remove, so both Windows-only entries
// stay.
TEST(Prepare, SoftwareListsFollowTheSwitchesAndThePlatform) {
    struct Case {
        const char* os;
        bool useExact, usePattern;
        std::vector<std::string> want;
    } cases[] = {
        {"Microsoft Windows 10 Pro", false, false, {"Keep@", "WinExact@", "WinPat@", "LinExact@"}},
        {"Microsoft Windows 10 Pro", true, false, {"Keep@", "WinPat@", "LinExact@"}},
        {"Microsoft Windows 10 Pro", true, true, {"Keep@", "LinExact@"}},
        {"Ubuntu", true, true, {"Keep@", "WinExact@", "WinPat@"}},
    };
    for (const Case& c : cases) {
        settings::Settings s = BaseSettings();
        s.Ignore.IgnoredSoftware = {"server-listed"};
        s.Ignore.UseSoftwareFile = c.useExact;
        s.Ignore.UseSoftwarePatternFile = c.usePattern;
        s.Lists.WinSoftwareExact = {"winexact"};
        s.Lists.WinSoftwarePattern = {"^WinP"};
        s.Lists.LinuxSoftwareExact = {"LINEXACT"};
        s.Lists.LinuxSoftwarePattern = {"Lin"};
        Payload p;
        p.Device.OS = c.os;
        p.Software = {Sw("Keep"), Sw("Server-Listed"), Sw("WinExact"), Sw("WinPat"),
                      Sw("LinExact")};
        Prep(p, s);
        EXPECT_EQ(Packages(p), c.want) << c.os << c.useExact << c.usePattern;
        // The server's list in the settings keeps its single entry, because FilterSoftware appends
        // the global names to a copy.
        EXPECT_EQ(s.Ignore.IgnoredSoftware.size(), 1u);
    }
}

std::shared_ptr<ServiceData> Svc(const std::string& display, const std::string& name,
                                 const std::string& command = "") {
    auto s = std::make_shared<ServiceData>();
    s->DisplayName = display;
    s->ServiceName = name;
    s->CommandName = command;
    return s;
}

// The result is true when the service is kept. Names are compared after trimming and without
// regard to case. With Windows set, names are matched against the display name and command
// arguments against the service name, so "Spoolsv" is dropped while "sshd" as a service name is
// kept. Otherwise names are matched against the service name and command arguments against the
// command, so "Print Spooler" as a display name is kept. A record that matches nothing, even with
// an empty service name, is kept.
TEST(ClearServiceData, WindowsAndOtherRules) {
    const std::vector<std::string> names = {"  Print Spooler ", "sshd"};
    const std::vector<std::string> args = {"SPOOLSV", "/usr/sbin/cron"};
    struct Case {
        const char* display;
        const char* name;
        const char* command;
        bool windows;
        bool keep;
    } cases[] = {
        {"print spooler", "x", "", true, false},
        {"  PRINT SPOOLER", "x", "", true, false},
        {"Other", "Spoolsv", "", true, false},
        {"Other", "sshd", "", true, true},
        {"Print Spooler", "x", "", false, true},
        {"x", "SSHD ", "", false, false},
        {"x", "y", "/usr/sbin/cron", false, false},
        {"x", "y", "", false, true},
        {"x", "", "", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            Payload::ClearServiceData(*Svc(c.display, c.name, c.command), names, args, c.windows),
            c.keep)
            << c.display << "/" << c.name << "/" << c.command;
    }
    // No values can never match; " A\t" matches "a" once trimmed and compared without regard to
    // case.
    EXPECT_FALSE(Payload::VerifyIgnored({}, {"a"}));
    EXPECT_TRUE(Payload::VerifyIgnored({"b", "a"}, {" A\t"}));
}

// The task platform is Windows, and the expectations follow the Windows rules seen above: names
// against display names, command arguments against service names, for every holder of services in
// the payload.
TEST(Prepare, ServiceListsReachEveryServiceHolder) {
    settings::Settings s = BaseSettings();
    s.VServerTask.Platform = "Windows";
    s.Ignore.IgnoredServiceNames = {"Print Spooler"};
    s.Ignore.IgnoredServiceCmdArgs = {"w3svc"};
    s.Ignore.UseServiceNames = true;
    s.Ignore.UseServiceCmdArgs = true;

    Payload p;
    p.Services = {*Svc("Print Spooler", "Spooler"), *Svc("World Wide Web", "W3SVC"),
                  *Svc("DHCP Client", "Dhcp")};
    ServicePortsData sp1, sp2, sp3;
    sp1.ServiceDisplayName = " print spooler";
    sp2.ServiceName = "W3SVC";
    sp3.ServiceDisplayName = "DHCP Client";
    p.ServicePorts = {sp1, sp2, sp3};
    auto db = std::make_shared<DataBaseData>();
    db->AllServices = {Svc("Print Spooler", "a"), Svc("SQL Server", "MSSQLSERVER"), nullptr};
    auto dbs1 = std::make_shared<DbServiceData>();
    dbs1->DisplayName = "SQL Server";
    dbs1->Name = "MSSQLSERVER";
    auto dbs2 = std::make_shared<DbServiceData>();
    dbs2->DisplayName = "x";
    dbs2->Name = "W3SVC";
    db->Services = {dbs1, dbs2};
    p.AppDatabase = {db};
    GenericApplicationData app;
    app.Services = {Svc("A", "w3svc"), Svc("B", "b")};
    p.AppGeneric = {app};
    WebServerData web;
    web.Services = {Svc("IIS", "W3SVC"), Svc("Other", "o")};
    p.AppWebServer = {web};
    Prep(p, s);

    // Print Spooler goes by its display name and W3SVC by the command argument "w3svc" despite the
    // case difference, leaving only Dhcp.
    ASSERT_EQ(p.Services.size(), 1u);
    EXPECT_EQ(p.Services[0].ServiceName, "Dhcp");
    ASSERT_EQ(p.ServicePorts.size(), 1u);
    EXPECT_EQ(p.ServicePorts[0].ServiceDisplayName, "DHCP Client");
    // The null entry in a database's service list stays in its place; only the named spooler
    // service is removed.
    ASSERT_EQ(db->AllServices.size(), 2u);
    EXPECT_EQ(db->AllServices[0]->ServiceName, "MSSQLSERVER");
    EXPECT_EQ(db->AllServices[1], nullptr);
    // Database service records are not removed: the one matching an ignore list is marked as
    // ignored and both stay in the list.
    ASSERT_EQ(db->Services.size(), 2u);
    EXPECT_FALSE(dbs1->Ignored);
    EXPECT_TRUE(dbs2->Ignored);
    ASSERT_EQ(p.AppGeneric[0].Services.size(), 1u);
    EXPECT_EQ(p.AppGeneric[0].Services[0]->ServiceName, "b");
    ASSERT_EQ(p.AppWebServer[0].Services.size(), 1u);
    EXPECT_EQ(p.AppWebServer[0].Services[0]->ServiceName, "o");

    // Lists that are switched off filter nothing.
    s.Ignore.UseServiceNames = false;
    s.Ignore.UseServiceCmdArgs = false;
    Payload q;
    q.Services = {*Svc("Print Spooler", "Spooler")};
    Prep(q, s);
    EXPECT_EQ(q.Services.size(), 1u);
}

// Only a record equal to an earlier one in display name, service name, user and state is dropped.
// The copy that differs only in path goes, the stopped one stays, the lower-case user stays
// because the comparison is case sensitive, and the null entry stays because absent entries never
// match.
TEST(Prepare, WebServerServicesDeDuplicated) {
    Payload p;
    WebServerData web;
    auto a = Svc("Apache", "Apache2.4");
    a->User = "LocalSystem";
    a->State = "Running";
    auto dup = std::make_shared<ServiceData>(*a);
    dup->Path = "other";
    auto stopped = std::make_shared<ServiceData>(*a);
    stopped->State = "Stopped";
    auto lower = std::make_shared<ServiceData>(*a);
    lower->User = "localsystem";
    web.Services = {a, dup, stopped, lower, nullptr};
    p.AppWebServer = {web};
    Prep(p, BaseSettings());
    EXPECT_EQ(p.AppWebServer[0].Services,
              (std::vector<std::shared_ptr<ServiceData>>{a, stopped, lower, nullptr}));
}

TEST(Prepare, NetworkEntriesCleanedAndDefaulted) {
    settings::Settings s = BaseSettings();
    s.DefaultIP = {"blue", 4};
    Payload p;
    for (const char* n : {"10.0.0.0", "0.0.0.0", "::", "FE80::", "fe80::", "fd00::"}) {
        Subnet net;
        net.Network = n;
        p.Subnets.push_back(net);
    }
    for (const char* a : {"10.0.0.5", "0.0.0.0", "::", "0.0.0.0 "}) {
        IP ip;
        ip.Address = a;
        p.IPs.push_back(ip);
    }
    Mac m1, m2;
    m1.Address = "3C:52:82:00:00:01";
    m2.PortName = "no address";
    p.Macs = {m1, m2};
    Prep(p, s);
    ASSERT_EQ(p.Subnets.size(), 2u);
    EXPECT_EQ(p.Subnets[0].Network, "10.0.0.0");
    EXPECT_EQ(p.Subnets[1].Network, "fd00::");
    ASSERT_EQ(p.IPs.size(), 2u);
    EXPECT_EQ(p.IPs[0].Address, "10.0.0.5");
    EXPECT_EQ(p.IPs[1].Address, "0.0.0.0 ");
    EXPECT_EQ(p.IPs[1].VRFGroup, "blue");
    EXPECT_EQ(p.IPs[1].VRFGroupID, 4);
    ASSERT_EQ(p.Macs.size(), 1u);
    EXPECT_EQ(p.Macs[0].Address, m1.Address);
    // Without guests and without an earlier "yes", the virtual-host mark is left empty.
    EXPECT_EQ(p.Device.IsItVirtualHost, "");

    s.Ignore.IgnoreSubnets = true;
    Payload q;
    q.Subnets = {Subnet{}};
    // An existing "yes" survives even with no guests, and ignoring subnets empties the list before
    // the other subnet rules run.
    q.Device.IsItVirtualHost = "yes";
    Prep(q, s);
    EXPECT_TRUE(q.Subnets.empty());
    EXPECT_EQ(q.Device.IsItVirtualHost, "yes");
}

TEST(Prepare, DefaultsSerialUUIDAndOSDetails) {
    settings::Settings s = BaseSettings();
    // The defaults replace the collected tags outright, and the serial number and UUID come out in
    // upper case.
    s.DefaultDevice = {"tag1,tag2", "ACME", 12, "Production", "Server", "New"};
    s.DefaultSoftware = {"Application", 9};
    Payload p;
    p.Device.Tags = "collected";
    p.Device.SerialNumber = "vmware-56 4d";
    p.Device.UUID = "4c4c4544-0042-3510-8051-b4c04f4d3232";
    p.Device.OSVersion = "";
    p.Software = {Sw("A")};
    Prep(p, s);
    EXPECT_EQ(p.Device.Tags, "tag1,tag2");
    EXPECT_EQ(p.Device.Customer, "ACME");
    EXPECT_EQ(p.Device.CustomerID, 12);
    EXPECT_EQ(p.Device.ServiceLevel, "Production");
    EXPECT_EQ(p.Device.ObjectCategory, "Server");
    EXPECT_EQ(p.Device.NewObjectCategory, "New");
    EXPECT_EQ(p.Device.SerialNumber, "VMWARE-56 4D");
    EXPECT_EQ(p.Device.UUID, "4C4C4544-0042-3510-8051-B4C04F4D3232");
    // An empty OS version with OS details on is replaced by this placeholder; with OS details off,
    // the second run clears the field instead.
    EXPECT_EQ(p.Device.OSVersion, "NVX_NULL");
    // NewName stays empty unless hostname precedence is switched on.
    EXPECT_EQ(p.Device.NewName, "");
    EXPECT_EQ(p.Software[0].SoftwareType, "Application");
    EXPECT_EQ(p.Software[0].SoftwareTypeID, 9);

    s.Ignore.IgnoreHostSerial = true;
    s.Ignore.IgnoreHostUUID = true;
    s.GetElements.OSDetails = false;
    s.DiscoveryOptions.GiveHostnamePrecedence = true;
    // Empty defaults still overwrite: the collected tags become empty, since ApplyDeviceDefaults
    // assigns every default field without checking it.
    s.DefaultDevice = {};
    Payload q;
    q.Device.Name = "host";
    q.Device.Tags = "collected";
    q.Device.SerialNumber = "abc";
    q.Device.UUID = "def";
    q.Device.OS = "Windows";
    q.Device.OSType = 1;
    q.Device.OSSerial = "00330";
    q.Device.OSVersion = "10.0";
    q.Device.OSVersionNumber = "10.0.19045";
    q.Device.OSManufacturer = "Microsoft Corporation";
    Prep(q, s);
    EXPECT_EQ(q.Device.Tags, "");
    EXPECT_EQ(q.Device.SerialNumber, "");
    EXPECT_EQ(q.Device.UUID, "");
    EXPECT_EQ(q.Device.OS, "");
    EXPECT_EQ(q.Device.OSType, 0);
    EXPECT_EQ(q.Device.OSSerial, "");
    EXPECT_EQ(q.Device.OSVersion, "");
    EXPECT_EQ(q.Device.OSVersionNumber, "");
    EXPECT_EQ(q.Device.OSManufacturer, "");
    EXPECT_EQ(q.Device.NewName, "host");
}

// BIOS fields and a physical-only part are added to every case so that each virtual result can be
// checked for losing them. Ignoring the subtype clears it only after the device was made virtual,
// so the VMware case stays virtual with no subtype. A device already virtual with a subtype keeps
// it and skips subtype detection. The MAC rule runs only when no manufacturer is known, and the
// list containing an address outside the hypervisor prefixes is not made virtual.
TEST(Prepare, VirtualMachineRules) {
    struct Case {
        const char* manufacturer;
        const char* model;
        const char* type;
        const char* subtype;
        std::vector<std::string> macs;
        bool ignoreSubtype;
        const char* wantType;
        const char* wantSubtype;
        const char* wantManufacturer;
        const char* wantModel;
    } cases[] = {
        {"Dell Inc.", "PowerEdge R740", "", "", {}, false, "", "", "Dell Inc.", "PowerEdge R740"},
        {"Microsoft Corporation",
         "Virtual Machine",
         "",
         "",
         {},
         false,
         "virtual",
         "hyper-v",
         "",
         ""},
        {"microsoft corporation",
         "Surface Laptop 4",
         "",
         "",
         {},
         false,
         "",
         "",
         "microsoft corporation",
         "Surface Laptop 4"},
        {"QEMU", "", "", "", {}, false, "virtual", "qemu", "", ""},
        {"VMware, Inc.", "VMware7,1", "", "", {}, true, "virtual", "", "", ""},
        // Already virtual with a subtype: kept, maker and model dropped.
        {"Acme", "Box", "virtual", "kvm", {}, false, "virtual", "kvm", "", ""},
        // MAC prefixes of a hypervisor, in either case, with no manufacturer.
        {"", "", "", "", {"00:15:5D:00:00:01", "00:50:56:aa:00:02"}, false, "virtual", "", "", ""},
        {"", "", "", "", {"00:15:5d:00:00:01", "3c:52:82:00:00:02"}, false, "", "", "", ""},
        // A manufacturer suppresses the MAC rule.
        {"Acme", "Box", "", "", {"00:15:5D:00:00:01"}, false, "", "", "Acme", "Box"},
    };
    for (const Case& c : cases) {
        settings::Settings s = BaseSettings();
        s.Ignore.IgnoreVirtualSubtype = c.ignoreSubtype;
        Payload p;
        p.Device.Manufacturer = c.manufacturer;
        p.Device.Hardware = c.model;
        p.Device.Type = c.type;
        p.Device.VirtualSubtype = c.subtype;
        p.Device.BIOSVendor = "Phoenix";
        p.Device.BIOSVersion = "6.00";
        for (const std::string& a : c.macs) {
            Mac m;
            m.Address = a;
            p.Macs.push_back(m);
        }
        Part cpu, disk;
        cpu.Name = "cpu";
        disk.Name = "disk";
        disk.PhysicalOnly = true;
        p.Parts = {cpu, disk};
        Prep(p, s);
        std::string label = std::string(c.manufacturer) + "/" + c.model;
        EXPECT_EQ(p.Device.Type, c.wantType) << label;
        EXPECT_EQ(p.Device.VirtualSubtype, c.wantSubtype) << label;
        EXPECT_EQ(p.Device.Manufacturer, c.wantManufacturer) << label;
        EXPECT_EQ(p.Device.Hardware, c.wantModel) << label;
        // A virtual result loses the BIOS fields and the physical-only disk; any other result
        // keeps both parts.
        const bool isVirtual = std::string(c.wantType) == "virtual";
        EXPECT_EQ(p.Device.BIOSVendor, isVirtual ? "" : "Phoenix") << label;
        EXPECT_EQ(p.Device.BIOSVersion, isVirtual ? "" : "6.00") << label;
        EXPECT_EQ(p.Parts.size(), isVirtual ? 1u : 2u) << label;
    }
}

// Everything up to the name format still runs before the early return: the name stays, the UUID is
// upper-cased, and IPs and service ports remain. Then services and monitoring are dropped and the
// hardware and OS fields cleared. The steps after the return never run, so the OS serial, BIOS
// vendor, NewName and software group stay as they were.
TEST(Prepare, ServicePortsOnlyNarrowsAndStops) {
    settings::Settings s = BaseSettings();
    s.DiscoveryOptions.GetServicePortsOnly = true;
    s.DiscoveryOptions.GiveHostnamePrecedence = true;
    s.DefaultSoftware = {"Application", 9};
    Payload p;
    Device& d = p.Device;
    d.Name = "host";
    d.UUID = "abc";
    d.Type = "physical";
    d.Memory = 8192;
    d.OS = "Windows";
    d.OSType = 1;
    d.OSVersion = "10.0";
    d.OSVersionNumber = "10.0.1";
    d.OSSerial = "kept";
    d.CPUCore = 4;
    d.CPUCount = 1;
    d.CPUPower = 2400;
    d.VirtualSubtype = "x";
    d.Manufacturer = "Microsoft Corporation";
    d.Hardware = "Virtual Machine";
    d.OSManufacturer = "Microsoft";
    d.CPUModel = "Xeon";
    d.BIOSVendor = "Phoenix";
    p.Services = {*Svc("a", "b")};
    p.MonitoringInfo = std::make_shared<MonitoringInfo>();
    p.Software = {Sw("A")};
    IP ip;
    ip.Address = "10.0.0.1";
    p.IPs = {ip};
    NetworkShareData share;
    p.NetworkShares = {share};
    ServicePortsData port;
    p.ServicePorts = {port};
    Prep(p, s);

    EXPECT_TRUE(p.Services.empty());
    EXPECT_EQ(p.MonitoringInfo, nullptr);
    EXPECT_EQ(d.Name, "host");
    EXPECT_EQ(d.UUID, "ABC");
    EXPECT_EQ(d.Type, "");
    EXPECT_EQ(d.Memory, 0);
    EXPECT_EQ(d.OS, "");
    EXPECT_EQ(d.OSType, 0);
    EXPECT_EQ(d.OSVersion, "");
    EXPECT_EQ(d.OSVersionNumber, "");
    EXPECT_EQ(d.CPUCore + d.CPUCount + d.CPUPower, 0);
    EXPECT_EQ(d.VirtualSubtype, "");
    EXPECT_EQ(d.Manufacturer, "");
    EXPECT_EQ(d.Hardware, "");
    EXPECT_EQ(d.OSManufacturer, "");
    EXPECT_EQ(d.CPUModel, "");
    // The later steps do not run.
    EXPECT_EQ(d.OSSerial, "kept");
    EXPECT_EQ(d.BIOSVendor, "Phoenix");
    EXPECT_EQ(d.NewName, "");
    EXPECT_EQ(p.Software[0].SoftwareType, "");
    EXPECT_EQ(p.IPs.size(), 1u);
    EXPECT_EQ(p.NetworkShares.size(), 1u);
    EXPECT_EQ(p.ServicePorts.size(), 1u);
}

// With stored config files off, the files of generic applications, databases and web servers are
// emptied. The hosts-file application keeps its text files only when host files are captured. A
// database service's own files are left alone, and a null database entry in the list is passed
// over.
TEST(ClearAppConfigs, EmptiesApplicationFilesOnly) {
    for (bool captureHosts : {false, true}) {
        settings::Settings s = BaseSettings();
        s.DiscoveryOptions.StoreApplicationsConfigFiles = false;
        s.DiscoveryOptions.CaptureHostFiles = captureHosts;
        Payload p;
        GenericApplicationData hosts, other;
        hosts.Name = "Hosts File";
        hosts.TextConfigFiles["hosts"] = "127.0.0.1 localhost";
        other.Name = "Tomcat";
        other.XMLConfigFiles["server.xml"] = "<Server/>";
        p.AppGeneric = {hosts, other};
        auto db = std::make_shared<DataBaseData>();
        db->TextConfigFiles["my.ini"] = "[mysqld]";
        auto dbs = std::make_shared<DbServiceData>();
        dbs->TextConfigFiles["svc.ini"] = "x";
        db->Services = {dbs};
        p.AppDatabase = {db, nullptr};
        WebServerData web;
        web.XMLConfigFiles["web.config"] = "<configuration/>";
        p.AppWebServer = {web};
        Prep(p, s);
        EXPECT_EQ(p.AppGeneric[0].TextConfigFiles.size(), captureHosts ? 1u : 0u);
        EXPECT_TRUE(p.AppGeneric[1].XMLConfigFiles.empty());
        EXPECT_TRUE(db->TextConfigFiles.empty());
        EXPECT_EQ(dbs->TextConfigFiles.size(), 1u);
        EXPECT_TRUE(p.AppWebServer[0].XMLConfigFiles.empty());
    }

    // Stored when the option asks for it.
    Payload kept;
    GenericApplicationData app;
    app.TextConfigFiles["a"] = "b";
    kept.AppGeneric = {app};
    Prep(kept, BaseSettings());
    EXPECT_EQ(kept.AppGeneric[0].TextConfigFiles.size(), 1u);
}

}  // namespace
}  // namespace quillet::types
