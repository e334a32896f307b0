/*
 * Turns a key-value exchange fragment into a list of properties. Each PROPERTY child of the parsed
 * root gives one entry, named and typed by its attributes and valued by its VALUE child. A parse
 * error comes back with the entries read so far.
 */
#include "pkg/agent-types/modules/windows/kvp_xml.h"

#include "pkg/agent-types/utils/xml_reader.h"

namespace quillet::windows {

result::Result<kec> ParseKec(std::string_view xml) {
    auto doc = utils::ParseXml(xml);
    kec out;
    for (const utils::XmlElement& child : doc.value().children) {
        if (child.name != "PROPERTY") continue;
        kecProperty p;
        for (const auto& [k, v] : child.attributes) {
            // A repeated attribute keeps its last value.
            if (k == "NAME") p.Name = v;
            if (k == "TYPE") p.Type = v;
        }
        // The last VALUE counts, as the text is read front to back.
        for (const utils::XmlElement& value : child.children) {
            if (value.name == "VALUE") p.Value = value.text;
        }
        out.Properties.push_back(std::move(p));
    }
    if (!doc.ok()) return {std::move(out), doc.error()};
    return out;
}

}  // namespace quillet::windows
