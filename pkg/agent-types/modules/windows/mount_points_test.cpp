/*
 * Checks CollectMountPoints against staged WMI lists and a canned PowerShell answer. The tests
 * cover the merge order of volumes, logical disks and mapped drives, the megabyte sizes, the
 * BitLocker texts, the share-host addresses, the single script sent and the mount-points score.
 * BitLockerText and MountPointHostScript are also checked on their own. Each stage is loaded
 * through the CollectorTest rig, whose connector records every script sent.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/collector_test.h"

namespace quillet::windows {
namespace {

using testing::Stage;
using windata::WMIRow;

// A volume row of fixed size: 255369216000 bytes with 104857600 free, which give 243539 and 100
// MB.
WMIRow Volume(const std::string& name, const std::string& type, const std::string& id) {
    return {{"Name", name},
            {"DeviceID", id},
            {"DriveType", type},
            {"Caption", name},
            {"FileSystem", "NTFS"},
            {"Capacity", "255369216000"},
            {"FreeSpace", "104857600"}};
}

// A disk row of 1073741824 bytes (1024 MB) whose free space is not a number, so it reads as 0.
WMIRow Disk(const std::string& name, const std::string& type, const std::string& provider) {
    return {{"Name", name},
            {"DriveType", type},
            {"Caption", name},
            {"ProviderName", provider},
            {"FileSystem", "NTFS"},
            {"Size", "1073741824"},
            {"FreeSpace", "not a number"}};
}

// The persistent identifier carries surrounding spaces, and the tests expect it back without them.
WMIRow Encryptable(const std::string& id, const std::string& conversion, const std::string& method,
                   const std::string& protection) {
    return {{"DeviceID", id},
            {"PersistentVolumeID", " {7d3f-01} "},
            {"ConversionStatus", conversion},
            {"EncryptionMethod", method},
            {"ProtectionStatus", protection}};
}

class MountPointsTest : public testing::CollectorTest {};

Stage Workstation() {
    Stage s;
    s.wmi["Win32_Volume"] = {
        Volume("C:\\", "3", "\\\\?\\Volume{c1}\\"), Volume("D:\\", "3", "\\\\?\\Volume{d1}\\"),
        Volume("E:\\", "2", "\\\\?\\Volume{e1}\\"),  // removable: left out
        Volume("F:\\", "x", "\\\\?\\Volume{f1}\\"), Volume("", "3", "\\\\?\\Volume{g1}\\")};
    s.wmi["Win32_LogicalDisk"] = {Disk("C:", "3", ""), Disk("D:\\", "3", "local"),
                                  Disk("Z:", "4", "\\\\files01\\public"), Disk("A:", "2", "")};
    // Z: and Y: share the host files01 and X: is an IPv4 address. The host of W: has quotes,
    // semicolons and spaces, so it fails the host-name check. V: is on gone-host.
    s.wmi["Win32_MappedLogicalDisk"] = {
        Disk("Z:", "", "\\\\files01\\public"), Disk("Y:", "", "\\\\files01\\home"),
        Disk("X:", "", "\\\\192.0.2.50\\scans"), Disk("W:", "", "\\\\nas'; calc; '\\x"),
        Disk("V:", "", "\\\\gone-host\\x")};
    // c1 has the codes 1, 7 and 1. d1 has 9 (past the conversion table), an empty method and 2.
    s.wmi["Win32_EncryptableVolume"] = {Encryptable("\\\\?\\Volume{c1}\\", "1", "7", "1"),
                                        Encryptable("\\\\?\\Volume{d1}\\", "9", "", "2")};
    return s;
}

TEST_F(MountPointsTest, VolumesDisksMappedDrivesAndBitLocker) {
    // files01 resolves to two addresses, the empty line is dropped, and gone-host gets none.
    connector->powershellOutput =
        "files01\r\n192.0.2.10\r\n192.0.2.11\r\n###break###\r\n\r\ngone-host\r\n###break###\r\n";
    std::vector<types::MountPoint> list = Load(Workstation()).CollectMountPoints();
    std::vector<std::string> names;
    for (const types::MountPoint& mp : list) names.push_back(mp.MountPoint);
    EXPECT_EQ(names,
              (std::vector<std::string>{"C:\\", "D:\\", "C:", "Z:", "Y:", "X:", "W:", "V:"}));

    const types::MountPoint& c = list[0];
    EXPECT_EQ(c.MountPointID, "\\\\?\\Volume{c1}\\");
    // 255369216000 / 1048576 = 243539, rounded down.
    EXPECT_EQ(c.Capacity, 243539);
    EXPECT_EQ(c.FreeCapacity, 100);
    EXPECT_EQ(c.FileSystemType, "NTFS");
    EXPECT_EQ(c.FileSystem, "");
    EXPECT_EQ(Extra(c.ExtraInfo, "conversion_status"), R"("FullyEncrypted")");
    EXPECT_EQ(Extra(c.ExtraInfo, "encryption_method"), R"("XTS_AES_256")");
    EXPECT_EQ(Extra(c.ExtraInfo, "protection_status"), R"("PROTECTED")");
    EXPECT_EQ(Extra(c.ExtraInfo, "persistent_volume_id"), R"("{7d3f-01}")");
    // A logical disk of a volume's name completes it; the provider is taken.
    const types::MountPoint& d = list[1];
    EXPECT_EQ(d.FileSystem, "local");
    // The volume's nonzero capacity is kept over the disk's Size.
    EXPECT_EQ(d.Capacity, 243539);
    EXPECT_EQ(Extra(d.ExtraInfo, "conversion_status"), R"("")");
    EXPECT_EQ(Extra(d.ExtraInfo, "encryption_method"), R"("")");
    EXPECT_EQ(Extra(d.ExtraInfo, "protection_status"), R"("UNKNOWN")");
    const types::MountPoint& cDisk = list[2];
    // 1073741824 / 1048576 = 1024, and the unreadable free space gives 0. With no DeviceID, no
    // BitLocker fields are set.
    EXPECT_EQ(cDisk.Capacity, 1024);
    EXPECT_EQ(cDisk.FreeCapacity, 0);
    EXPECT_TRUE(cDisk.ExtraInfo.empty());

    EXPECT_EQ(list[3].FileSystem, "\\\\files01\\public");
    // Z: and Y: are both filed under files01, so both get its addresses.
    EXPECT_EQ(list[3].FileSystemIPs, (std::vector<std::string>{"192.0.2.10", "192.0.2.11"}));
    EXPECT_EQ(list[4].FileSystemIPs, (std::vector<std::string>{"192.0.2.10", "192.0.2.11"}));
    // X: (IPv4), W: (invalid host) and V: (unresolved) get no address.
    EXPECT_TRUE(list[5].FileSystemIPs.empty());
    EXPECT_TRUE(list[6].FileSystemIPs.empty());
    EXPECT_TRUE(list[7].FileSystemIPs.empty());

    // One command, each valid host once, as a quoted literal.
    ASSERT_EQ(connector->scripts.size(), 1u);
    // Hosts appear in sorted order and the host of W: is absent. The script is wrapped in double
    // quotes because UseWinRM is not set.
    EXPECT_EQ(connector->scripts[0],
              "\"('files01','gone-host') | foreach -Process {Try "
              "{$_,([System.Net.Dns]::GetHostAddresses($_).IPAddressToString),'###break###'} "
              "Catch {}}\"");
    // gone-host did not resolve.
    EXPECT_EQ(Score("mountpoints.list"), "partial");
}

// An encryptable volume without an identifier is no volume of the list: the
// logical disks and mapped drives (no identifier of their own) stay without a
// BitLocker state.
TEST_F(MountPointsTest, EncryptableVolumeWithoutIdMatchesNothing) {
    Stage s = Workstation();
    // An empty DeviceID would match every entry that has none; CollectMountPoints skips such a
    // row.
    s.wmi["Win32_EncryptableVolume"].push_back(Encryptable("", "1", "7", "1"));
    connector->powershellOutput = "files01\r\n192.0.2.10\r\n###break###\r\n";
    std::vector<types::MountPoint> list = Load(s).CollectMountPoints();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(Extra(list[0].ExtraInfo, "conversion_status"), R"("FullyEncrypted")");
    EXPECT_EQ(Extra(list[1].ExtraInfo, "protection_status"), R"("UNKNOWN")");
    for (size_t i = 2; i < list.size(); ++i) {
        EXPECT_EQ(list[i].MountPointID, "") << list[i].MountPoint;
        EXPECT_TRUE(list[i].ExtraInfo.empty()) << list[i].MountPoint;
    }
}

TEST_F(MountPointsTest, BitLockerStates) {
    // Only single digits inside the table map to a text. Longer, signed, spaced, empty and letter
    // codes give "".
    const std::vector<std::pair<std::string, std::string>> conversions = {
        {"0", "FullyDecrypted"},
        {"1", "FullyEncrypted"},
        {"2", "EncryptionInProgress"},
        {"3", "DecryptionInProgress"},
        {"4", "EncryptionPaused"},
        {"5", "DecryptionPaused"},
        {"6", ""},
        {"10", ""},
        {"", ""},
        {"-1", ""},
        {"+1", ""},
        {" 1", ""},
        {"a", ""}};
    for (const auto& [code, text] : conversions) {
        EXPECT_EQ(BitLockerText("conversion_status", code), text) << code;
    }
    const std::vector<std::pair<std::string, std::string>> methods = {
        {"0", "NONE"},
        {"1", "AES_128_WITH_DIFFUSER"},
        {"2", "AES_256_WITH_DIFFUSER"},
        {"3", "AES_128"},
        {"4", "AES_256"},
        {"5", "HARDWARE_ENCRYPTION"},
        {"6", "XTS_AES_128"},
        {"7", "XTS_AES_256"},
        {"8", ""}};
    for (const auto& [code, text] : methods) {
        EXPECT_EQ(BitLockerText("encryption_method", code), text) << code;
    }
    EXPECT_EQ(BitLockerText("protection_status", "0"), "UNPROTECTED");
    // 3 lies past the three-entry table.
    EXPECT_EQ(BitLockerText("protection_status", "3"), "");
}

TEST_F(MountPointsTest, AllHostsResolvedAndWinRMLeavesTheScriptUnquoted) {
    // With WinRM the script goes out unquoted, so it starts with '('.
    settings.VServerTask.UseWinRM = true;
    Stage s;
    s.wmi["Win32_MappedLogicalDisk"] = {Disk("Z:", "", "\\\\files01\\public")};
    // These lines end in \n rather than \r\n, and the addresses are still read.
    connector->powershellOutput = "files01\n192.0.2.10\n###break###\n";
    std::vector<types::MountPoint> list = Load(s).CollectMountPoints();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].FileSystemIPs, std::vector<std::string>{"192.0.2.10"});
    ASSERT_EQ(connector->scripts.size(), 1u);
    EXPECT_EQ(connector->scripts[0].front(), '(');
    // The volume and logical disk reads failed; the later reads were ok.
    EXPECT_EQ(Score("mountpoints.list"), "ok");
}

TEST_F(MountPointsTest, NoShareHostRunsNoCommand) {
    Stage s;
    s.wmi["Win32_Volume"] = {Volume("C:\\", "3", "v")};
    // Its only share host is an IPv4 address, so nothing is filed and no command runs. The volume
    // and disk X: make two entries.
    s.wmi["Win32_LogicalDisk"] = {Disk("X:", "4", "\\\\192.0.2.50\\scans")};
    s.wmi["Win32_MappedLogicalDisk"] = {};
    std::vector<types::MountPoint> list = Load(s).CollectMountPoints();
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(connector->scripts.empty());
    EXPECT_EQ(Score("mountpoints.list"), "ok");
}

TEST(MountPointHostScript, HostsAreQuotedLiterals) {
    // o'b becomes 'o''b', and with WinRM set no outer quotes are added.
    EXPECT_EQ(MountPointHostScript({"a", "o'b"}, true),
              "('a','o''b') | foreach -Process {Try "
              "{$_,([System.Net.Dns]::GetHostAddresses($_).IPAddressToString),'###break###'} "
              "Catch {}}");
}

}  // namespace
}  // namespace quillet::windows
