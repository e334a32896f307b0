// The key-value exchange items of a Hyper-V guest: each an XML fragment
// (an INSTANCE element whose PROPERTY children carry NAME, TYPE and VALUE).
// They are read by the shared XML reader (utils/xml_reader.h): a document
// type declaration is refused, so no entity is ever defined or expanded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::windows {

struct kecProperty {
    std::string Name;   // attribute NAME
    std::string Type;   // attribute TYPE
    std::string Value;  // text of the child element VALUE
};

struct kec {
    std::vector<kecProperty> Properties;
};

// Reads the direct PROPERTY children of the root element. On a malformed
// text the error comes with what was read before it.
result::Result<kec> ParseKec(std::string_view xml);

}  // namespace quillet::windows
