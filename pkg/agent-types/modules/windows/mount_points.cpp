// Volumes, logical disks and mapped drives as mount points, with the
// BitLocker state of encryptable volumes, from the cached results of the
// detail list.
#include <optional>

#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::windows {

namespace {

using windata::WMIRow;
using windata::WMIRows;

constexpr int64_t kMegabyte = 1048576;

// Integer division of the byte count, with unreadable text giving 0. For example, 255369216000
// bytes gives 243539 and 104857600 gives 100.
int64_t Megabytes(const std::string& bytes) {
    return WmiInt(bytes).value_or(0) / kMegabyte;
}

// Local disks (3), network drives (4) and compact discs (5).
bool AcceptedDrive(const WMIRow& row) {
    // A missing or non-numeric type fails, for example "x".
    auto type = WmiInt(Col(row, "DriveType"));
    return type && *type >= 3 && *type <= 5;
}

// A logical or mapped disk that no volume carried.
types::MountPoint FromDisk(const WMIRow& row) {
    // Takes ProviderName (the share path of a network drive) as the file system and Size as the
    // capacity. It carries no MountPointID, so no encryptable volume can match it.
    types::MountPoint mp;
    mp.MountPoint = Col(row, "Name");
    mp.Label = Col(row, "Caption");
    mp.FileSystem = Col(row, "ProviderName");
    mp.FileSystemType = Col(row, "FileSystem");
    mp.Capacity = Megabytes(Col(row, "Size"));
    mp.FreeCapacity = Megabytes(Col(row, "FreeSpace"));
    return mp;
}

// Exact match only, so "Z:" and "Z:\" differ.
bool Listed(const std::vector<types::MountPoint>& list, const std::string& name) {
    for (const types::MountPoint& mp : list) {
        if (mp.MountPoint == name) return true;
    }
    return false;
}

types::DiscoveryScoreStatus OkIf(bool ok, const types::DiscoveryScoreStatus& otherwise) {
    return ok ? types::DiscoveryScoreStatus(types::DiscoveryScoreOK) : otherwise;
}

}  // namespace

// Turns a one-character digit code into the text at that index of the field's table. An unknown
// field, a longer code, a non-digit or an index past the table gives "". For example,
// encryption_method "7" gives XTS_AES_256, while conversion_status "10" gives "".
std::string BitLockerText(const char* field, const std::string& code) {
    static const std::map<std::string, std::vector<const char*>> tables = {
        {"conversion_status",
         {"FullyDecrypted", "FullyEncrypted", "EncryptionInProgress", "DecryptionInProgress",
          "EncryptionPaused", "DecryptionPaused"}},
        {"encryption_method",
         {"NONE", "AES_128_WITH_DIFFUSER", "AES_256_WITH_DIFFUSER", "AES_128", "AES_256",
          "HARDWARE_ENCRYPTION", "XTS_AES_128", "XTS_AES_256"}},
        {"protection_status", {"UNPROTECTED", "PROTECTED", "UNKNOWN"}},
    };
    auto table = tables.find(field);
    const std::optional<int> index =
        code.size() == 1 ? unicode::DigitsAt(code, 0, 1) : std::nullopt;
    if (table == tables.end() || !index) return "";
    const size_t at = static_cast<size_t>(*index);
    return at < table->second.size() ? table->second[at] : "";
}

// Reads in a fixed order. Volumes start the list, logical disks complete or extend it, and mapped
// drives add names not yet listed. Encryptable volumes then annotate entries by DeviceID, and
// share hosts are resolved last. The first three reads are scored under the mount-points key; the
// encryption read is not scored.
std::vector<types::MountPoint> windowsModule::CollectMountPoints() {
    return Guarded(std::vector<types::MountPoint>{}, [this] {
        std::vector<types::MountPoint> list;
        auto score = [this](const types::DiscoveryScoreStatus& st) {
            AddScore(false, st, {types::ScoreKeyMountpointsList});
        };
        score(Connector->CachedWMIData("Win32_Volume", false, [&](const WMIRows& rows) {
            bool appended = false;
            for (const WMIRow& row : rows) {
                if (Col(row, "Name").empty() || !AcceptedDrive(row)) continue;
                types::MountPoint mp;
                mp.MountPoint = Col(row, "Name");
                mp.Label = Col(row, "Caption");
                mp.FileSystemType = Col(row, "FileSystem");
                mp.Capacity = Megabytes(Col(row, "Capacity"));
                mp.FreeCapacity = Megabytes(Col(row, "FreeSpace"));
                mp.MountPointID = Col(row, "DeviceID");
                list.push_back(std::move(mp));
                appended = true;
            }
            // The score is partial when no volume passed the filters.
            return OkIf(appended, types::DiscoveryScorePartial);
        }));
        score(Connector->CachedWMIData("Win32_LogicalDisk", false, [&](const WMIRows& rows) {
            bool passed = false;
            for (const WMIRow& row : rows) {
                const std::string& name = Col(row, "Name");
                if (name.empty() || !AcceptedDrive(row)) continue;
                // This is set even when the disk only completes a volume, so the score reflects
                // rows accepted, not rows appended.
                passed = true;
                bool matched = false;
                // The loop also covers disks appended by earlier rows, so a repeated name
                // completes that entry instead of adding a second one.
                for (types::MountPoint& mp : list) {
                    if (mp.MountPoint != name) continue;
                    matched = true;
                    if (mp.Label.empty()) mp.Label = Col(row, "Caption");
                    if (mp.FileSystemType.empty()) mp.FileSystemType = Col(row, "FileSystem");
                    if (mp.Capacity == 0) mp.Capacity = Megabytes(Col(row, "Size"));
                    if (mp.FreeCapacity == 0) mp.FreeCapacity = Megabytes(Col(row, "FreeSpace"));
                    // The provider always replaces the file system, even when it is empty.
                    mp.FileSystem = Col(row, "ProviderName");
                }
                // A disk named without the volume's trailing backslash ("C:" against "C:\")
                // matches nothing and becomes its own entry.
                if (!matched) list.push_back(FromDisk(row));
            }
            return OkIf(passed, types::DiscoveryScorePartial);
        }));
        score(Connector->CachedWMIData("Win32_MappedLogicalDisk", false, [&](const WMIRows& rows) {
            bool appended = false;
            for (const WMIRow& row : rows) {
                const std::string& name = Col(row, "Name");
                if (name.empty() || Listed(list, name)) continue;
                list.push_back(FromDisk(row));
                appended = true;
            }
            // When no new mapped drive is added the score is Nop, not partial.
            return OkIf(appended, types::DiscoveryScoreNop);
        }));
        Connector->CachedWMIData("Win32_EncryptableVolume", false, [&](const WMIRows& rows) {
            for (const WMIRow& row : rows) {
                // A row without an identifier names no volume: logical disks
                // and mapped drives have none either.
                const std::string& id = Col(row, "DeviceID");
                if (id.empty()) continue;
                for (types::MountPoint& mp : list) {
                    if (mp.MountPointID != id) continue;
                    // Each matching volume gets four extra fields: the persistent identifier and
                    // the three BitLocker texts. A text is "" when its code is unknown.
                    mp.SetExtraField("persistent_volume_id",
                                     json::Value(Col(row, "PersistentVolumeID")));
                    for (const auto& [field, column] :
                         {std::pair{"conversion_status", "ConversionStatus"},
                          std::pair{"encryption_method", "EncryptionMethod"},
                          std::pair{"protection_status", "ProtectionStatus"}}) {
                        mp.SetExtraField(field,
                                         json::Value(BitLockerText(field, Col(row, column))));
                    }
                }
            }
            return types::DiscoveryScoreStatus(types::DiscoveryScoreOK);
        });
        // This needs the finished list, because it files mount points by their file-system path.
        populateMountPointIps(list);
        return list;
    });
}

}  // namespace quillet::windows
