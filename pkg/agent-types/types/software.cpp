/*
 * Writes one installed software entry as a JSON object through FieldOmitEmpty. Empty strings, a
 * zero type ID, a false details flag and an absent date are left out. The Norm members,
 * ParentDisplayName and Settings are never written.
 */
#include "pkg/agent-types/types/software.h"

namespace quillet::types {

using json::FieldOmitEmpty;

void SoftwareData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "software", Package);
    FieldOmitEmpty(w, "version", Version);
    FieldOmitEmpty(w, "major_version", MajorVersion);
    FieldOmitEmpty(w, "arch", Architecture);
    FieldOmitEmpty(w, "install_date", Date);
    FieldOmitEmpty(w, "category", Category);
    FieldOmitEmpty(w, "vendor", Vendor);
    // The key is "software_type_new", not the member name.
    FieldOmitEmpty(w, "software_type_new", SoftwareType);
    FieldOmitEmpty(w, "software_type_id", SoftwareTypeID);
    FieldOmitEmpty(w, "install_path", InstallLocation);
    FieldOmitEmpty(w, "edition", Edition);
    FieldOmitEmpty(w, "add_software_details", AddSoftwareDetails);
    w.EndObject();
}

}  // namespace quillet::types
