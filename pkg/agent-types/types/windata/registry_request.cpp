/*
 * Builds the %v / %+v text of a registry request, "&{...}" with fields in declaration order.
 */
#include "pkg/agent-types/types/windata/registry_request.h"

#include "pkg/agent-types/types/windata/gofmt_fields.h"

namespace quillet::windata {

std::string RegistryRequest::GoFormat(bool plus) const {
    // The leading "&" marks the request as held by reference, and the field order here decides the
    // order in the text.
    return detail::RecordText(plus, true)
        .Field("Key", Key)
        .Field("Command", Command)
        .Field("LinkedKey", LinkedKey)
        .Field("LinkedIgnore", LinkedIgnore)
        .Field("Depth", Depth)
        .Field("Properties", Properties)
        .Field("IgnoreSubtrees", IgnoreSubtrees)
        .Done();
}

}  // namespace quillet::windata
