// The whole payload document against reviewed fixtures: one payload with every
// record kind filled, and one whose records are all empty, which shows the
// members that are written whatever their value.
#include <gtest/gtest.h>

#include <fstream>

#include "pkg/agent-types/types/payload.h"
#include "test/support/testsupport.h"

namespace quillet::types {
namespace {

using json::Value;

// Reads a fixture from the source tree's testdata directory and strips every trailing CR and LF,
// so a final line break added by an editor does not fail the byte comparison.
std::string Fixture(const std::string& name) {
    std::string text =
        testsupport::ReadFile(testsupport::SourcePath("pkg/agent-types/types/testdata/" + name));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Compares with the fixture; on a difference the actual document is left in
// the test's scratch directory for review.
void ExpectFixture(const std::string& name, const std::string& actual) {
    // The fixture is compared whole, and an equal document ends the check at once.
    std::string want = Fixture(name);
    if (actual == want) return;
    std::string path = testsupport::ScratchDir("golden-" + name) + "/" + name;
    // The actual document is written before the assertion, so it is available even when the
    // fixture is empty or missing.
    std::ofstream(path, std::ios::binary) << actual;
    // An empty fixture is reported as missing and stops the test here.
    ASSERT_FALSE(want.empty()) << "fixture " << name << " missing; actual written to " << path;
    size_t at = 0;
    while (at < actual.size() && at < want.size() && actual[at] == want[at]) ++at;
    ADD_FAILURE() << name << " differs at byte " << at << ": got ..."
                  << actual.substr(at > 40 ? at - 40 : 0, 120) << "... want ..."
                  << want.substr(at > 40 ? at - 40 : 0, 120) << "...; actual written to " << path;
}

// Builds an auto-start, running service with a fixed PID. It returns a shared pointer because
// database and application records hold services by pointer; the payload list takes copies.
std::shared_ptr<ServiceData> Service(const std::string& name, const std::string& display,
                                     const std::string& user) {
    auto s = std::make_shared<ServiceData>();
    s->ServiceName = name;
    s->DisplayName = display;
    s->StartMode = "Auto";
    s->State = "Running";
    s->Status = "OK";
    s->User = user;
    s->PID = 2212;
    // The path is quoted and repeats the name, so the fixture shows how quotes and backslashes are
    // escaped.
    s->Path = "\"c:\\program files\\" + name + "\\bin\\" + name + ".exe\"";
    return s;
}

// A guest payload that is nested in the full payload's Containers.
Payload Guest() {
    Payload g;
    g.Device.Name = "guest-01";
    g.Device.Type = "virtual";
    g.Device.VirtualSubtype = "hyperv";
    g.Device.InService = "yes";
    g.Device.VMManagerIntID = "5A0F2C1E-7B1D-4B8E-9F33-0123456789AB";
    // VMName is set but is not part of the written device, so it must stay absent from the
    // fixture.
    g.Device.VMName = "Guest One";
    g.Device.Memory = 4096;
    g.Device.CPUCount = 2;
    g.Device.HddCount = 1;
    g.Device.HddSize = 127;
    IP ip;
    ip.Address = "192.168.10.21";
    g.IPs.push_back(ip);
    g.MonitoringInfo = std::make_shared<MonitoringInfo>();
    g.MonitoringInfo->OSType = "windows";
    // The guest's monitoring record repeats the device's VM manager ID.
    g.MonitoringInfo->VMManagerIntID = g.Device.VMManagerIntID;
    g.Target.addScoreBase(false, DiscoveryScoreOK,
                          {ScoreKeyDeviceName, ScoreKeyDeviceInService, ScoreKeyNetworkList});
    return g;
}

// A cluster payload that becomes the full payload's ClusterNode.
Payload Cluster() {
    Payload c;
    c.Device.Name = "CLUSTER-A";
    c.Device.Type = "cluster";
    c.Device.Domain = "corp.example.com";
    c.Device.DevicesInCluster = "HOST-01,HOST-02";
    c.Target.addScoreBase(false, DiscoveryScoreOK, {ScoreKeyDeviceCluster, ScoreKeyDeviceName});
    return c;
}

// Fills every record kind with values that test the writer's rules: omitted empties, escaping,
// numbers, times, nested and shared records, and duplicate config names.
Payload FullPayload() {
    Payload p;
    p.Type = "agent";
    p.ToolVersion = "19.07.10.1756835544";
    p.Version = 3;

    // The device.
    Device& d = p.Device;
    // Both alias forms are set by hand; the string is written and the list is not.
    d.Aliases = {"host-01", "host-01.corp.example.com"};
    d.AliasesString = "host-01,host-01.corp.example.com";
    d.BIOSReleaseDate = "2021-06-30";
    d.BIOSVendor = "Contoso BIOS";
    d.BIOSVersion = "U30 v2.54";
    d.CloudInst = std::make_shared<CloudInstance>();
    d.CloudInst->InstanceID = "i-0abc123def4567890";
    d.CloudInst->InstanceType = "m5.xlarge";
    d.CloudInst->ImageID = "ami-0123456789abcdef0";
    d.CloudInst->Region = "eu-west-1";
    d.CloudInst->Vendor = "amazon";
    // The provider answer mixes a null, a list holding characters that need care in JSON, and a
    // large integer, so the fixture shows how each is written.
    d.CloudInst->Details = Value(Value::Map{
        {"instanceId", Value("i-0abc123def4567890")},
        {"devpayProductCodes", Value()},
        {"architecture", Value("x86_64")},
        {"version", Value("2017-09-30")},
        {"marketplaceProductCodes", Value(Value::List{Value("abc<&>")})},
        {"pendingTime", Value("2024-05-01T08:00:00Z")},
        {"accountId", Value(int64_t{123456789012})},
    });
    d.CoreThread = 2;
    d.CPUCore = 8;
    d.CPUCount = 2;
    d.CPUPower = 2394;
    d.HddCount = 2;
    // A fractional double, so the fixture shows how such a value is written.
    d.HddSize = 931.5;
    d.Customer = "Acme & Sons";
    d.CustomerID = 17;
    // Set explicitly to empty, so the member is left out of the document.
    d.DevicesInCluster = "";
    d.Domain = "corp.example.com";
    d.Hardware = "ProServer DL380 Gen10";
    d.IsItVirtualHost = "yes";
    d.Manufacturer = "Contoso";
    d.Memory = 65536;
    d.Name = "HOST-01";
    d.RawName = "host-01";
    d.RawDomain = "CORP.EXAMPLE.COM";
    d.NewName = "HOST-01.corp";
    d.ObjectCategory = "servers";
    d.NewObjectCategory = "windows servers";
    d.OS = "Microsoft Windows Server 2019 Datacenter";
    d.OSAccuracy = 50;
    d.OSManufacturer = "Microsoft Corporation";
    d.OSSerial = "00430-00000-00000-AA000";
    d.OSType = 2;
    d.OSVersion = "10.0.17763";
    d.OSVersionNumber = "17763";
    d.SerialNumber = "CZ12345678";
    d.ServiceLevel = "Production";
    d.Tags = "prod,dc1";
    d.UUID = "4C4C4544-0042-3910-8036-B4C04F4E3132";
    // The extra fields cover string, true, false, null and double values. "domain" lives in the
    // map apart from the Domain member.
    d.SetExtraField("domain_role", Value("Member Server"));
    d.SetExtraField("domain", Value("corp.example.com"));
    d.SetExtraField("tpm_enabled", Value(true));
    d.SetExtraField("local_admin_disabled", Value(false));
    d.SetExtraField("last_boot_time", Value());
    d.SetExtraField("uptime_days", Value(12.25));

    // Network.
    for (int i = 0; i < 2; ++i) {
        IP ip;
        ip.Address = i == 0 ? "10.0.0.15" : "fe80::1c2d:3e4f:5a6b:7c8d";
        ip.Tag = "Ethernet0";
        ip.VRFGroup = "default";
        ip.VRFGroupID = 4;
        ip.IsNicDefault = true;
        p.IPs.push_back(ip);
    }
    Mac m1;
    m1.Address = "00:50:56:9A:12:34";
    m1.PortName = "Ethernet0";
    m1.IsNicDefault = true;
    Mac m2;
    m2.Address = "00:50:56:9A:12:35";
    m2.PortName = "Ethernet1";
    p.Macs = {m1, m2};
    Subnet s1;
    s1.Network = "10.0.0.0";
    s1.MaskBits = "24";
    Subnet s2;
    s2.Network = "fe80::";
    s2.MaskBits = "64";
    p.Subnets = {s1, s2};
    PortLink team;
    team.BondPort = "Team0";
    // The bond holds copies of both MACs, so they appear both in the list and inside the bond.
    team.BondedPorts = {m1, m2};
    p.PortLinks.push_back(team);

    // Hardware parts.
    Part cpu;
    cpu.Assignment = "device";
    cpu.Name = "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz";
    cpu.Type = "CPU";
    cpu.Manufacturer = "GenuineIntel";
    cpu.ModelNumber = "Intel64 Family 6 Model 85 Stepping 4";
    cpu.Slot = "CPU1";
    cpu.Count = 2;
    cpu.TotalThreads = 32;
    cpu.ThreadsPerCore = 2;
    cpu.CoresPerSocket = 16;
    cpu.Stepping = 4;
    cpu.CPUSpeed = 2095;
    Part ram;
    ram.Assignment = "device";
    ram.Name = "DIMM A1";
    ram.Type = "RAM";
    ram.Manufacturer = "Samsung";
    ram.PartNumber = "M393A4K40CB2-CTD";
    ram.SerialNumber = "40F3A1B2";
    ram.RAMSize = 32768;
    ram.RamType = 26;
    ram.RamSpeed = "2666";
    ram.Count = 2;
    ram.PhysicalOnly = true;
    Part hdd;
    hdd.Assignment = "device";
    hdd.Name = "\\\\.\\PHYSICALDRIVE0";
    hdd.Type = "HDD";
    hdd.Description = "Disk drive";
    hdd.Firmware = "HPG4";
    hdd.HDDName = "HP LOGICAL VOLUME SCSI Disk Device";
    hdd.HDDRPM = 7200;
    hdd.HDDSize = 466;
    hdd.HDDType = "SAS";
    hdd.SCSIBus = 0;
    hdd.SCSILogicalUnit = 0;
    hdd.SCSIPort = 2;
    hdd.SCSITargetId = 0;
    // Part details are turned on and carry extra info of two value kinds.
    hdd.AddPartDetails = true;
    hdd.ExtraInfo["partitions"] = Value(int64_t{3});
    hdd.ExtraInfo["media_type"] = Value("Fixed hard disk media");
    Part hba;
    hba.Assignment = "device";
    hba.Name = "Emulex LPe12002";
    hba.Type = "HBA Card";
    hba.HardwareVersion = "2";
    hba.IsHardwareID = true;
    FCPort fc;
    fc.Id = "0";
    fc.Path = "PCI\\VEN_10DF";
    fc.Port = "10000000C9A1B2C3";
    fc.Speed = "8 Gbit/s";
    fc.SpeedCabable = "2 Gbit/s, 4 Gbit/s, 8 Gbit/s";
    fc.State = "Online";
    fc.Type = "N_Port";
    fc.WWN = "20000000C9A1B2C3";
    hba.Ports.push_back(fc);
    // The last part has no assignment, so the fixture shows a part with that member empty.
    Part gpu;
    gpu.Name = "Microsoft Basic Display Adapter";
    gpu.Type = "GPU";
    p.Parts = {cpu, ram, hdd, hba, gpu};

    // Mount points.
    MountPoint c;
    c.DriveType = "Local Disk";
    c.MountPoint = "C:";
    c.Label = "System";
    // A volume path full of backslashes, each of which must be escaped in JSON.
    c.FileSystem = "\\\\?\\Volume{1b2c3d4e-0000-0000-0000-100000000000}\\";
    c.FileSystemType = "NTFS";
    c.Capacity = 500105216000;
    c.FreeCapacity = 123456789012;
    c.Device = "\\Device\\HarddiskVolume2";
    c.MountPointID = "1b2c3d4e-0000-0000-0000-100000000000";
    c.AccessPoint = "C:\\";
    // The surrounding spaces are kept in the value, so the fixture shows whether they survive
    // writing.
    c.SetExtraField("bitlocker_protection", Value("  On "));
    MountPoint z;
    z.DriveType = "Network Drive";
    z.MountPoint = "Z:";
    z.FileSystem = "\\\\fileserver\\share";
    // A network drive with two file-system IPs and no capacities.
    z.FileSystemIPs = {"10.0.0.40", "10.0.1.40"};
    p.MountPoints = {c, z};

    // Services, one of them a scheduled task.
    p.Services.push_back(
        *Service("MSSQLSERVER", "SQL Server (MSSQLSERVER)", "NT Service\\MSSQLSERVER"));
    p.Services.push_back(*Service("W3SVC", "World Wide Web Publishing Service", "LocalSystem"));
    // A scheduled task whose ServiceName stays empty; the last test shows that its written name is
    // derived only in the document.
    ServiceData task;
    task.StartMode = "scheduled";
    task.TaskName = "\\Backup\\Nightly:";
    task.Modifier = "Trigger 2";
    task.Description = "Nightly backup of the <data> & logs";
    task.Arguments = "/full /target:\\\\nas\\backup";
    task.CommandName = "C:\\Tools\\backup.exe";
    task.Status = "Ready";
    task.User = "CORP\\svc_backup";
    // The install time carries a minus-five-hour offset, so the fixture shows how offsets are
    // written.
    task.InstallDate = Time::FromCivil(2023, 3, 14, 23, 30, 0, 0, -5 * 3600);
    task.AtLogon = true;
    task.AtStartUp = true;
    task.OtherTrigger = true;
    task.OtherType = "SessionStateChangeTrigger";
    // The trigger lists include negative entries, and the fixture fixes how they are written.
    task.Minutes = {-1, 15};
    task.Hours = {1, 13};
    task.DaysOfMonth = {1, 15, -2};
    task.DayOfWeek = {-1};
    task.Software = "Contoso Backup";
    p.Services.push_back(task);

    // Service ports.
    ServicePortsData sql;
    sql.LocalIP = "0.0.0.0";
    sql.LocalPort = 1433;
    sql.Listening = true;
    sql.ProcessId = 2212;
    sql.ServiceName = "MSSQLSERVER";
    sql.ServiceDisplayName = "SQL Server (MSSQLSERVER)";
    sql.Protocol = "tcp";
    sql.Found = true;
    sql.SPortCaptureTime = "2024-05-01T10:00:00+02:00";
    ServicePortsConnectivity conn;
    conn.LocalIP = "10.0.0.15";
    conn.RemoteIPS = {"10.0.0.77:4", "10.0.0.78:1"};
    ServicePortsListiners listener;
    listener.ListeningIP = "0.0.0.0";
    listener.Port = 1433;
    listener.Protocol = "tcp";
    listener.Connectivity.push_back(conn);
    sql.SListeners.push_back(listener);
    ServicePortsData client;
    client.Protocol = "tcp";
    client.ServiceName = "W3SVC";
    client.ServiceDisplayName = "W3SVC";
    client.Found = true;
    ServicePortsClients cl;
    cl.Port = 443;
    cl.Protocol = "tcp";
    cl.Connectivity.push_back(conn);
    client.SClients.push_back(cl);
    ServicePortsData unmatched;
    unmatched.LocalPort = 5355;
    unmatched.Protocol = "udp";
    p.ServicePorts = {sql, client, unmatched};

    // Software.
    SoftwareData sw;
    sw.Package = "Microsoft SQL Server 2019 (64-bit)";
    sw.PackageNorm = "microsoft sql server 2019 (64-bit)";
    sw.Version = "15.0.2000.5";
    sw.VersionNorm = "15.0.2000.5";
    sw.MajorVersion = "15";
    sw.Architecture = "64-bit";
    sw.Date = JSONTime(Time::FromCivil(2022, 11, 2, 0, 0, 0, 0, 3600));
    sw.Category = "Database";
    sw.Vendor = "Microsoft Corporation";
    sw.SoftwareType = "Application";
    sw.SoftwareTypeID = 3;
    sw.InstallLocation = "C:\\Program Files\\Microsoft SQL Server\\";
    sw.Edition = "Developer Edition";
    sw.AddSoftwareDetails = true;
    SoftwareData hotfix;
    hotfix.Package = "Security Update for Microsoft Windows (KB5005112)";
    hotfix.Vendor = "Microsoft Corporation";
    SoftwareData undated;
    undated.Package = "Caf\xC3\xA9 Tool \xF0\x9F\x98\x80";
    undated.Version = "1.0";
    undated.Date = JSONTime();
    p.Software = {sw, hotfix, undated};

    // Shares and logins.
    NetworkShareData share;
    share.Name = "Data$";
    share.Caption = "Data";
    share.Description = "Department data";
    share.Path = "D:\\Data";
    share.Status = "OK";
    share.Type = "Disk Drive";
    share.InstallDate = "2021-01-02";
    p.NetworkShares.push_back(share);
    LastLogin login;
    login.SID = "S-1-5-21-1004336348-1177238915-682003330-512";
    login.Domain = "CORP";
    login.Username = "administrator";
    // A login time with a fractional second and a plus-two-hour offset; the second login has none.
    login.LastUseTime = Time::FromUnix(1714550400, 250000000, 2 * 3600);
    LastLogin never;
    never.SID = "S-1-5-18";
    never.Username = "SYSTEM";
    p.LastLogins = {login, never};

    // A database server with every part.
    auto db = std::make_shared<DataBaseData>();
    db->Name = "Microsoft SQL Server";
    db->Type = 1;
    db->ProcessAllConnStrings = true;
    // A separate pointer from the copy in p.Services, so the database record holds its own
    // service.
    auto sqlService = Service("MSSQLSERVER", "SQL Server (MSSQLSERVER)", "NT Service\\MSSQLSERVER");
    db->AllServices.push_back(sqlService);
    auto dbService = std::make_shared<DbServiceData>();
    dbService->Name = "MSSQLSERVER";
    dbService->Description = "Provides storage, processing and controlled access of data";
    dbService->DisplayName = "SQL Server (MSSQLSERVER)";
    dbService->HostName = "HOST-01";
    dbService->Version = "15.0.2000.5";
    dbService->ServicePack = "RTM";
    dbService->Clustered = "No";
    dbService->DataPath = "C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL";
    dbService->Instance = "MSSQLSERVER";
    dbService->UserName = "CORP\\svc_sql";
    dbService->ConfigFiles = {"C:\\sql\\errorlog"};
    dbService->Device = "HOST-01";
    dbService->Databases = {"master", "sales"};
    dbService->Ignored = true;
    // The database service carries a text config file of its own.
    dbService->addConfigFile("errorlog", "2024-05-01 Server started\r\n", 0,
                             dbService->TextConfigFiles);
    db->Services.push_back(dbService);
    auto protocol = std::make_shared<DbProtocolData>();
    protocol->Name = "Tcp";
    protocol->DisplayName = "TCP/IP";
    protocol->Version = "1.0";
    protocol->Order = "1";
    protocol->Default = "true";
    protocol->Address = "10.0.0.15:1433";
    protocol->Host = "HOST-01";
    protocol->Instance = "MSSQLSERVER";
    db->Protocols.push_back(protocol);
    auto product = std::make_shared<DbProductsData>();
    product->Name = "SQL Server 2019";
    product->Version = "15.0.2000.5";
    product->VersionYear = "2019";
    product->FileVersion = "2019.150.2000.5";
    product->ProductName = "Developer Edition";
    product->Status = "Installed";
    product->InstallPath = "C:\\Program Files\\Microsoft SQL Server\\";
    product->Edition = "Developer";
    db->Products.push_back(product);
    auto instance = std::make_shared<DbInstanceData>();
    instance->Name = "MSSQLSERVER";
    instance->Type = 1;
    instance->Domain = "corp.example.com";
    instance->Database = "sales";
    db->Instances.push_back(instance);
    db->Cluster = std::make_shared<DbClusterData>();
    db->Cluster->ClusterName = "SQLCLUSTER";
    db->Cluster->Type = "AlwaysOn";
    db->Cluster->LocalNode = std::make_shared<DbClusterNode>();
    db->Cluster->LocalNode->Name = "HOST-01";
    db->Cluster->LocalNode->Host = "host-01.corp.example.com";
    db->Cluster->LocalNode->Id = "1";
    db->Cluster->LocalNode->Status = "Up";
    db->Cluster->ListenerName = "sqllistener";
    // The local node is also the first entry of Nodes, so one shared record is written in both
    // places.
    db->Cluster->Nodes.push_back(db->Cluster->LocalNode);
    auto endpoint = std::make_shared<DbClusterEndpoint>();
    endpoint->Name = "Hadr_endpoint";
    endpoint->GroupName = "AG1";
    endpoint->Ip = "10.0.0.50";
    endpoint->Port = 5022;
    db->Cluster->Endpoints.push_back(endpoint);
    auto connection = std::make_shared<DbConnectionData>();
    connection->Address = "10.0.0.15";
    connection->Port = 1433;
    connection->Database = "sales";
    connection->Instance = "MSSQLSERVER";
    connection->Domain = "corp.example.com";
    connection->Cluster = true;
    // Connection data is a list of lists; here it holds one inner list with one entry.
    db->ConnectionData = {{connection}};
    // One text and one XML config file fill both maps of the database record.
    db->addConfigFile("my.ini", "[mysqld]\nport=3306\n", 0, db->TextConfigFiles);
    db->addConfigFile("server.xml", "<config a=\"1\"/>", 0, db->XMLConfigFiles);
    p.AppDatabase.push_back(db);

    // A generic application and the hosts file.
    GenericApplicationData tomcat;
    tomcat.Name = "Apache Tomcat";
    tomcat.Services.push_back(Service("Tomcat9", "Apache Tomcat 9.0 Tomcat9", "LocalSystem"));
    tomcat.AddProperty("version", Value("9.0.41"));
    tomcat.AddAppend("java_home", "C:\\Program Files\\Java\\jre1.8.0_281");
    tomcat.addConfigFile("server.xml", "<Server port=\"8005\" shutdown=\"SHUTDOWN\"/>", 0,
                         tomcat.XMLConfigFiles);
    // The second server.xml is stored under the duplicate-suffixed key.
    tomcat.addConfigFile("server.xml", "<Server/>", 0, tomcat.XMLConfigFiles);
    GenericApplicationData hosts;
    hosts.Name = "Windows Hosts File";
    // The hosts content holds escaped bytes outside ASCII and a CRLF ending, so the fixture shows
    // how the encoder handles them.
    hosts.addConfigFile("C:\\Windows\\System32\\drivers\\etc\\hosts",
                        "127.0.0.1 localhost\r\n10.0.0.9 bad\xFFname\xE2\x80\xA8\r\n", 0,
                        hosts.TextConfigFiles);
    p.AppGeneric = {tomcat, hosts};

    // A web server with a site, an application and a virtual directory.
    WebServerData iis;
    iis.Name = "IIS";
    iis.Services.push_back(Service("W3SVC", "World Wide Web Publishing Service", "LocalSystem"));
    // One binding is shared by the site and the server, so it is written in both places.
    auto binding = std::make_shared<WebBindingData>();
    binding->Binding = "*:443:www.example.com";
    binding->Certificate = "CN=www.example.com";
    binding->CertificateKey = "3A5F9C";
    binding->Host = "www.example.com";
    binding->Protocol = "https";
    auto site = std::make_shared<WebSiteData>();
    site->Name = "Default Web Site";
    site->Description = "The default site";
    site->ServerAdmin = "webmaster@example.com";
    site->PoolName = "DefaultAppPool";
    site->Domain = "example.com";
    site->Bindings.push_back(binding);
    auto app = std::make_shared<WebAppData>();
    app->WebPath = "/shop";
    app->EnabledProtocols = "http,https";
    app->PoolName = "ShopPool";
    auto virt = std::make_shared<WebVirtualData>();
    virt->WebPath = "/";
    virt->LogonMethod = "ClearText";
    virt->PhysicalPath = "C:\\inetpub\\shop";
    virt->UserName = "shopuser";
    virt->addConfigFile("web.config", "<configuration/>", 0, virt->XMLConfigFiles);
    app->Virts.push_back(virt);
    auto dbConn = std::make_shared<WebDbConnection>();
    dbConn->Name = "ShopDb";
    dbConn->Connection = "Server=HOST-01;Database=sales;Integrated Security=True";
    dbConn->Provider = "System.Data.SqlClient";
    app->DBs.push_back(dbConn);
    site->Apps.push_back(app);
    iis.Sites.push_back(site);
    iis.Bindings.push_back(binding);
    // Whitespace-only content is stored as the empty-file marker.
    iis.addConfigFile("applicationHost.config", "   \r\n  ", 0, iis.XMLConfigFiles);
    p.AppWebServer.push_back(iis);

    // Application-component configuration files.
    AppCompCfgData cfg;
    cfg.AppCompId = 42;
    // 150 bytes with a limit of 100 are stored as the banner plus the first 50 bytes.
    cfg.addConfigFile("app.properties", std::string(150, 'x'), 100, cfg.TextConfigFiles);
    p.AppCompCfgs.push_back(cfg);

    // Third-level results.
    settings::ResolvedDBConfig resolved;
    resolved.AppCompId = 42;
    resolved.SyncID = "job-7";
    resolved.DeviceName = "HOST-01";
    resolved.Type = 1;
    settings::DBConfigEntry entry;
    // The password is already a placeholder, since this text reaches the fixture as it stands.
    entry.ConnectionStr = "server=HOST-01;user id=sa;password=<secret>";
    entry.DatabaseConnData.Address = "HOST-01";
    entry.DatabaseConnData.Port = 1433;
    entry.UserID = 5;
    entry.InstanceIdentifier = "mssql-host-01";
    resolved.ConfigEntries.push_back(entry);
    p.ResolvedDBConfigs[42] = resolved;
    // Key 7 gets an entry that is empty except for its AppCompId.
    p.ResolvedDBConfigs[7].AppCompId = 7;
    // Each resource is a map of name to value, holding string, double, integer and boolean values.
    p.Resources.push_back({{"name", Value("sales")},
                           {"size_mb", Value(1024.5)},
                           {"tables", Value(int64_t{120})},
                           {"online", Value(true)}});

    // Guests, cluster and monitoring.
    p.Containers.push_back(std::make_shared<Payload>(Guest()));
    p.ClusterNode = std::make_shared<Payload>(Cluster());
    p.MonitoringInfo = std::make_shared<MonitoringInfo>();
    p.MonitoringInfo->OSType = "windows";
    p.MonitoringInfo->Disks = std::vector<std::string>{"C:", "D:"};
    p.MonitoringInfo->NICs = std::vector<std::string>{"Ethernet0"};

    // The target with its scores.
    DiscoveryTarget& t = p.Target;
    t.TaskID = 1001;
    t.TaskType = "discovery";
    t.JobID = "3f8e2a1c-9d4b-4c6e-8f7a-1b2c3d4e5f60";
    t.Level = 2;
    t.Tool = "agent";
    t.Server = "localhost";
    t.Type = "windows";
    t.PortCheck = true;
    t.Authorization = true;
    t.SupportedOS = true;
    t.IsSudoFailed = false;
    t.Username = "CORP\\administrator";
    t.TotalCmds = 57;
    t.TotalCmdErrors = 2;
    t.TotalCmdNotFound = 1;
    t.TotalParseWarnings = 3;
    t.FilterServices = true;
    t.FilterSoftware = true;
    // Start and end times carry nanoseconds and an offset, 62.38 seconds apart.
    t.ScanStartTime = Time::FromUnix(1714557600, 123456789, 2 * 3600);
    t.ScanEndTime = Time::FromUnix(1714557662, 500000000, 2 * 3600);
    t.addScoreBase(true, DiscoveryScoreOK,
                   {ScoreKeyDeviceName, ScoreKeyDeviceDomain, ScoreKeyDeviceManufacturer,
                    ScoreKeyDeviceHardware, ScoreKeyDeviceMemory});
    t.addScoreBase(false, DiscoveryScoreFailed, {ScoreKeyDeviceTpm});
    t.addScoreBase(false, DiscoveryScorePartial, {ScoreKeySoftwareList});
    t.addScoreBase(false, DiscoveryScoreOK,
                   {ScoreKeyServicesList, ScoreKeyAppDbMssql, ScoreKeyAppWebserverIis7Plus,
                    ScoreKeyUserLoopup, ScoreKeyDeviceOsrverno});
    t.addScoreBase(false, DiscoveryScoreNop, {ScoreKeyAppDbOracle});
    return p;
}

// Every list holds one record whose fields are all empty; every reference
// points at such a record.
Payload EmptyRecordsPayload() {
    Payload p;
    p.AppDatabase.push_back(std::make_shared<DataBaseData>());
    p.AppGeneric.emplace_back();
    p.AppWebServer.emplace_back();
    p.AppCompCfgs.emplace_back();
    p.Blades.emplace_back();
    p.ClusterNode = std::make_shared<Payload>();
    p.Containers.push_back(std::make_shared<Payload>());
    p.DatabaseBasic.emplace_back();
    // Indexing creates a default entry under key 0.
    p.ResolvedDBConfigs[0];
    p.Device.CloudInst = std::make_shared<CloudInstance>();
    p.DeviceVLAN.emplace_back();
    p.IPs.emplace_back();
    p.Macs.emplace_back();
    p.PortLinks.emplace_back();
    p.MemberSwitches.emplace_back();
    p.MonitoringInfo = std::make_shared<MonitoringInfo>();
    p.MountPoints.emplace_back();
    p.NetdiscoNodeIP.emplace_back();
    p.Parts.emplace_back();
    // Nested lists also get one empty element each, so the fixture shows their always-written
    // members too.
    p.Parts[0].Ports.emplace_back();
    Port port;
    port.RemotePortArray.emplace_back();
    port.SlavePorts.emplace_back();
    p.Ports.push_back(port);
    p.Resources.emplace_back();
    p.SecondaryPorts.emplace_back();
    p.ServicePorts.emplace_back();
    p.Services.emplace_back();
    p.Software.emplace_back();
    p.Subnets.emplace_back();
    p.VRFs.emplace_back();
    p.NetworkShares.emplace_back();
    p.LastLogins.emplace_back();
    return p;
}

TEST(PayloadDocument, EveryRecordKindFilled) {
    // Compares the whole encoded full payload with payload_full.json.
    ExpectFixture("payload_full.json", json::Encode(FullPayload()));
}

TEST(PayloadDocument, EmptyRecordsShowAlwaysWrittenMembers) {
    // Compares the whole encoded empty-records payload with payload_empty.json.
    ExpectFixture("payload_empty.json", json::Encode(EmptyRecordsPayload()));
}

TEST(PayloadDocument, EncodingLeavesTheRecordsUnchanged) {
    Payload p = FullPayload();
    std::string first = json::Encode(p);
    // A second encoding must give the same bytes, so encoding changes nothing that it reads.
    EXPECT_EQ(json::Encode(p), first);
    // The scheduled task's empty ServiceName shows that the derived name exists only in the
    // written form.
    EXPECT_EQ(p.Services[2].ServiceName, "");  // derived only in the written form
}

}  // namespace
}  // namespace quillet::types
