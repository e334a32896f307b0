/*
 * Writes a registry tree as JSON and as %v / %+v text. Children recurse through the same methods,
 * because the vector's encoding and formatting reach each element's WriteJson or GoFormat.
 */
#include "pkg/agent-types/types/windata/net_registry_data.h"

#include "pkg/agent-types/types/windata/gofmt_fields.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::windata {

void NetRegistryData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::Field(w, "Name", Name);
    json::Field(w, "Path", Path);
    json::FieldOmitEmpty(w, "Properties", Properties);
    json::FieldOmitEmpty(w, "Children", Children);
    w.EndObject();
}

// reference is false, so the text opens with "{" and not "&{", for example "{Name:k Path:HKLM\k
// Properties:map[] Children:[]}".
std::string NetRegistryData::GoFormat(bool plus) const {
    return detail::RecordText(plus, false)
        .Field("Name", Name)
        .Field("Path", Path)
        .Field("Properties", Properties)
        .Field("Children", Children)
        .Done();
}

}  // namespace quillet::windata
