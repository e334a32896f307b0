// JSON forms of the hardware, mount-point, port, share, login and software
// records.
#include <gtest/gtest.h>

#include "pkg/agent-types/types/hardware.h"
#include "pkg/agent-types/types/json_time.h"
#include "pkg/agent-types/types/logins.h"
#include "pkg/agent-types/types/mountpoint.h"
#include "pkg/agent-types/types/nvx_boolean.h"
#include "pkg/agent-types/types/service_ports.h"
#include "pkg/agent-types/types/shares.h"
#include "pkg/agent-types/types/software.h"

namespace quillet::types {
namespace {

// An empty part still writes "name" and "type", so those two keys are written even when blank.
TEST(PartEncoder, AlwaysWrittenAndIrregularMembers) {
    Part empty;
    EXPECT_EQ(json::Encode(empty), R"({"name":"","type":""})");

    Part disk;
    disk.Name = "Disk 0";
    disk.Type = "HDD";
    // HDDRPM is written as the string "7200", not as a number, and its key comes before "name".
    disk.HDDRPM = 7200;
    // scsi_bus is absent from the empty part yet written here as 0, so it is written once set, not
    // only when nonzero.
    disk.SCSIBus = 0;
    disk.SCSITargetId = 3;
    // PhysicalOnly never shows in the output.
    disk.PhysicalOnly = true;
    EXPECT_EQ(json::Encode(disk),
              R"({"hddrpm":"7200","name":"Disk 0","type":"HDD","scsi_bus":0,"scsi_target_id":3})");
}

// The expected text fixes the key order of the whole part, so reordering the encoder's writes
// breaks this test.
TEST(PartEncoder, EveryMemberInOrder) {
    Part p;
    p.Assignment = "device";
    p.Description = "d";
    p.Firmware = "fw";
    p.HardwareVersion = "hw";
    p.HDDName = "hn";
    p.HDDRPM = 10000;
    p.HDDSize = 512;
    p.HDDType = "SSD";
    p.Manufacturer = "m";
    p.ModelNumber = "mn";
    p.Name = "n";
    FCPort port;
    // Id and Path of an FC port are left out of its JSON.
    port.Id = "not written";
    port.Path = "not written";
    port.Port = "p0";
    port.Speed = "16";
    // The misspelt member SpeedCabable is written under "speedcapable", State under
    // "physical_state" and Type under "fctype".
    port.SpeedCabable = "8,16";
    port.State = "Online";
    port.Type = "N_Port";
    port.WWN = "50:01";
    p.Ports = {port};
    p.SerialNumber = "sn";
    p.Slot = "s";
    p.Type = "HBA Card";
    p.Count = 2;
    p.PartNumber = "pn";
    p.SCSIBus = 1;
    p.SCSILogicalUnit = 2;
    p.SCSIPort = 3;
    p.SCSITargetId = 4;
    p.AddPartDetails = true;
    p.IsHardwareID = true;
    p.TotalThreads = 16;
    // ThreadsPerCore goes out as "threads" and CoresPerSocket as "cores"; HardwareVersion went out
    // as "hwver".
    p.ThreadsPerCore = 2;
    p.CoresPerSocket = 8;
    p.Stepping = 10;
    p.CPUSpeed = 3600;
    p.RAMSize = 16384;
    p.RamType = 26;
    p.RamSpeed = "3200";
    // Inserted as "z" then "a", the extra_info keys come out sorted, "a" first.
    p.ExtraInfo["z"] = json::Value(int64_t{1});
    p.ExtraInfo["a"] = json::Value(true);
    EXPECT_EQ(json::Encode(p),
              R"({"assignment":"device","description":"d","firmware":"fw","hwver":"hw",)"
              R"("hddname":"hn","hddrpm":"10000","hddsize":512,"hddtype":"SSD",)"
              R"("manufacturer":"m","modelno":"mn","name":"n","ports":[{"port":"p0",)"
              R"("speed":"16","speedcapable":"8,16","physical_state":"Online",)"
              R"("fctype":"N_Port","wwn":"50:01"}],"serial_no":"sn","slot":"s",)"
              R"("type":"HBA Card","count":2,"partno":"pn","scsi_bus":1,"scsi_logical_unit":2,)"
              R"("scsi_port":3,"scsi_target_id":4,"add_part_details":true,"is_hardware_id":true,)"
              R"("total_threads":16,"threads":2,"cores":8,"stepping":10,"cpuspeed":3600,)"
              R"("ramsize":16384,"ramtype":26,"ramspeed":"3200","extra_info":{"a":true,"z":1}})");
}

TEST(MountPoint, SetExtraField) {
    MountPoint m;
    // A null value is dropped rather than stored, so the map stays empty.
    m.SetExtraField("absent", json::Value());
    EXPECT_TRUE(m.ExtraInfo.empty());
    // String values are trimmed of surrounding spaces and tabs: "  word \t" is stored as "word".
    m.SetExtraField("label", json::Value("  word \t"));
    m.SetExtraField("size", json::Value(int64_t{42}));
    // A blank-only string is kept as an empty string, not dropped; non-string values such as 42
    // pass through unchanged.
    m.SetExtraField("blank", json::Value("   "));
    EXPECT_EQ(json::Encode(m.ExtraInfo), R"({"blank":"","label":"word","size":42})");
}

TEST(MountPointEncoder, MembersInOrder) {
    MountPoint m;
    // A default mount point writes no keys at all.
    EXPECT_EQ(json::Encode(m), "{}");
    m.DriveType = "Local Disk";
    m.MountPoint = "C:";
    m.Label = "System";
    // The C++ literal holds \\?\Volume{1}; JSON escaping doubles each backslash, giving the
    // four-and-two form in the expected text.
    m.FileSystem = "\\\\?\\Volume{1}";
    m.FileSystemType = "NTFS";
    m.FileSystemIPs = {"10.0.0.5"};
    m.Capacity = 1000;
    m.FreeCapacity = 10;
    m.Device = "dev";
    m.MountPointID = "id";
    m.AccessPoint = "ap";
    m.SetExtraField("bitlocker", json::Value("On"));
    EXPECT_EQ(json::Encode(m),
              R"({"drive_type":"Local Disk","mountpoint":"C:","label":"System",)"
              R"("filesystem":"\\\\?\\Volume{1}","fstype":"NTFS","filesystem_ips":["10.0.0.5"],)"
              R"("capacity":1000,"free_capacity":10,"device":"dev","mountpoint_id":"id",)"
              R"("access_point":"ap","extra_info":{"bitlocker":"On"}})");
}

TEST(ServicePortsDataEncoder, DiscoveredServiceMembers) {
    ServicePortsData p;
    // None of LocalIP, LocalPort, SPort or SListeningIp is written; the two discovered_service
    // keys appear even when empty.
    p.LocalIP = "0.0.0.0";  // the raw fields are not members of the object
    p.LocalPort = 135;
    p.SPort = 135;
    p.SListeningIp = "x";
    EXPECT_EQ(json::Encode(p), R"({"discovered_service":"","discovered_service_display_name":""})");

    p.ServiceName = "RpcSs";
    // When the display name equals the service name, the display key is written as "".
    p.ServiceDisplayName = "RpcSs";  // equal to the name: written empty
    EXPECT_EQ(json::Encode(p),
              R"({"discovered_service":"RpcSs","discovered_service_display_name":""})");

    p.ServiceDisplayName = "Remote Procedure Call";
    p.SPortCaptureTime = "2023-10-15T00:00:00Z";
    ServicePortsConnectivity c;
    c.LocalIP = "10.0.0.1";
    c.RemoteIPS = {"10.0.0.9 x2"};
    ServicePortsListiners l;
    l.ListeningIP = "0.0.0.0";
    l.Port = 135;
    l.Protocol = "tcp";
    l.Connectivity = {c};
    ServicePortsClients cl;
    cl.Port = 443;
    cl.Protocol = "tcp";
    cl.Connectivity = {c};
    // Listeners are set before clients, yet "clients" is written before "listeners": the encoder's
    // order, not assignment order, decides.
    p.SListeners = {l};
    p.SClients = {cl};
    p.HostAddresses = "10.0.0.1";
    EXPECT_EQ(json::Encode(p),
              R"({"port_capture_time":"2023-10-15T00:00:00Z","clients":[{"port":443,)"
              R"("protocol":"tcp","connectivity":[{"local_ip":"10.0.0.1",)"
              R"("remote_ips":["10.0.0.9 x2"]}]}],"listeners":[{"listening_ip":"0.0.0.0",)"
              R"("port":135,"protocol":"tcp","connectivity":[{"local_ip":"10.0.0.1",)"
              R"("remote_ips":["10.0.0.9 x2"]}]}],"discovered_service":"RpcSs",)"
              R"("discovered_service_display_name":"Remote Procedure Call",)"
              R"("host_addresses":"10.0.0.1"})");

    // With ServiceName unset, the SDiscoveredService texts are written as given.
    ServicePortsData written;  // texts as written stand when nothing was matched
    written.SDiscoveredService = "svc";
    written.SDiscoveredServiceDisplayName = "Service";
    EXPECT_EQ(json::Encode(written),
              R"({"discovered_service":"svc","discovered_service_display_name":"Service"})");
}

TEST(NetworkShareDataEncoder, CapitalDInInstallDate) {
    NetworkShareData s;
    s.Name = "C$";
    s.Caption = "Default share";
    s.Description = "Default share";
    s.Path = "C:\\";
    s.Status = "OK";
    // Type stays a string, so "2147483648" is written quoted.
    s.Type = "2147483648";
    s.InstallDate = "2023-10-15";
    // The key really is "install_Date" with a capital D.
    EXPECT_EQ(json::Encode(s),
              R"({"name":"C$","caption":"Default share","description":"Default share",)"
              R"("path":"C:\\","status":"OK","type":"2147483648","install_Date":"2023-10-15"})");
}

TEST(LastLoginEncoder, TimeAlwaysWritten) {
    LastLogin l;
    // A default login still writes last_use_time, as the zero time "0001-01-01T00:00:00Z".
    EXPECT_EQ(json::Encode(l), R"({"last_use_time":"0001-01-01T00:00:00Z"})");
    l.SID = "S-1-5-21-1";
    l.Domain = "CORP";
    l.Username = "ann";
    // 500000000 ns prints as ".5" with trailing zeros cut, and an offset of 3600 seconds prints as
    // "+01:00".
    l.LastUseTime = Time::FromCivil(2023, 10, 15, 8, 30, 0, 500000000, 3600);
    EXPECT_EQ(json::Encode(l), R"({"sid":"S-1-5-21-1","domain":"CORP","username":"ann",)"
                               R"("last_use_time":"2023-10-15T08:30:00.5+01:00"})");
}

TEST(SoftwareDataEncoder, DateOnlyAndHiddenFields) {
    SoftwareData s;
    EXPECT_EQ(json::Encode(s), "{}");
    s.Package = "7-Zip";
    // PackageNorm, VersionNorm, VendorNorm and ParentDisplayName are not written; Package goes out
    // as "software", Architecture as "arch".
    s.PackageNorm = "7-zip";
    s.Version = "23.01";
    s.VersionNorm = "23.1";
    s.MajorVersion = "23";
    s.Architecture = "x64";
    // Late evening west of UTC: the date is the zone's own, not UTC's.
    s.Date = JSONTime(Time::FromCivil(2023, 10, 15, 23, 0, 0, 0, -5 * 3600));
    // 23:00 at -05:00 is 04:00 on the 16th in UTC, yet the expected date is 2023-10-15.
    s.Category = "cat";
    s.Vendor = "Igor";
    s.VendorNorm = "igor";
    // SoftwareType is written as "software_type_new" and InstallLocation as "install_path".
    s.SoftwareType = "app";
    s.SoftwareTypeID = 3;
    s.ParentDisplayName = "parent";
    s.InstallLocation = "C:\\7z";
    s.Edition = "e";
    s.AddSoftwareDetails = true;
    EXPECT_EQ(json::Encode(s),
              R"({"software":"7-Zip","version":"23.01","major_version":"23","arch":"x64",)"
              R"("install_date":"2023-10-15","category":"cat","vendor":"Igor",)"
              R"("software_type_new":"app","software_type_id":3,"install_path":"C:\\7z",)"
              R"("edition":"e","add_software_details":true})");
    s = SoftwareData{};
    // A set but zero JSONTime writes "install_date":"", unlike the zero time that LastLogin writes
    // in full.
    s.Date = JSONTime();  // present but zero
    EXPECT_EQ(json::Encode(s), R"({"install_date":""})");
}

TEST(NvxBooleanTest, YesNo) {
    EXPECT_EQ(json::Encode(NvxBoolean(true)), R"("yes")");
    EXPECT_EQ(json::Encode(NvxBoolean(false)), R"("no")");
    EXPECT_TRUE(NvxBoolean::FromText("yes").value());
    EXPECT_FALSE(NvxBoolean::FromText("no").value());
    // Only the exact words "yes" and "no" are shown parsing; "true" fails with the error text
    // naming the value.
    auto bad = NvxBoolean::FromText("true");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().Text(), "Invalid value for NvxBoolean: true");
}

}  // namespace
}  // namespace quillet::types
