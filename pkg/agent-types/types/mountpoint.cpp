/*
 * Stores extra facts on a mount point and writes the record as a JSON object in which every
 * member, extra facts included, is left out when empty.
 */
#include "pkg/agent-types/types/mountpoint.h"

#include "pkg/agent-types/utils/strings.h"

namespace quillet::types {

using json::FieldOmitEmpty;

void MountPoint::SetExtraField(const std::string& name, const json::Value& value) {
    // A null value returns before touching the map, so an earlier entry under the same name stays
    // in place rather than being erased.
    if (value.IsNull()) return;
    if (const std::string* text = value.AsString()) {
        // A later call with the same name overwrites the stored value.
        ExtraInfo[name] = json::Value(utils::TrimSpace(*text));
    } else {
        ExtraInfo[name] = value;
    }
}

void MountPoint::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "drive_type", DriveType);
    FieldOmitEmpty(w, "mountpoint", MountPoint);
    FieldOmitEmpty(w, "label", Label);
    FieldOmitEmpty(w, "filesystem", FileSystem);
    FieldOmitEmpty(w, "fstype", FileSystemType);
    FieldOmitEmpty(w, "filesystem_ips", FileSystemIPs);
    FieldOmitEmpty(w, "capacity", Capacity);
    FieldOmitEmpty(w, "free_capacity", FreeCapacity);
    FieldOmitEmpty(w, "device", Device);
    FieldOmitEmpty(w, "mountpoint_id", MountPointID);
    FieldOmitEmpty(w, "access_point", AccessPoint);
    FieldOmitEmpty(w, "extra_info", ExtraInfo);
    w.EndObject();
}

}  // namespace quillet::types
