/*
 * Writes one network share as a JSON object; each member is left out when it is empty.
 */
#include "pkg/agent-types/types/shares.h"

namespace quillet::types {

using json::FieldOmitEmpty;

void NetworkShareData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "caption", Caption);
    FieldOmitEmpty(w, "description", Description);
    FieldOmitEmpty(w, "path", Path);
    FieldOmitEmpty(w, "status", Status);
    FieldOmitEmpty(w, "type", Type);
    FieldOmitEmpty(w, "install_Date", InstallDate);
    w.EndObject();
}

}  // namespace quillet::types
