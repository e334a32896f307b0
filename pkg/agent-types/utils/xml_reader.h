// A small XML reader for documents that the machine's own tools write: the
// elements with their attributes and text, namespace prefixes dropped from
// the names. It accepts no document type declaration and expands only the
// five predefined entities and character references, so a document cannot
// pull in anything or grow beyond its own size. Nesting is bounded.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::utils {

struct XmlElement {
    std::string name;  // without a namespace prefix
    std::map<std::string, std::string> attributes;
    std::string text;  // the character data directly inside, joined
    std::vector<XmlElement> children;

    // The first child of that name; null when there is none.
    const XmlElement* Child(std::string_view childName) const;
    // The text of the element reached by the path of child names; empty when
    // the path does not exist.
    std::string TextAt(std::initializer_list<std::string_view> path) const;
    const XmlElement* At(std::initializer_list<std::string_view> path) const;
};

// The root element of the document; an error for text that is not a
// well-formed document of one root element, and then, beside the error, the
// elements read before it (an element whose start tag was read is kept with
// what was read of it). Character references to U+0000 and to surrogates are
// refused, as are names of unknown entities.
result::Result<XmlElement> ParseXml(std::string_view text);

}  // namespace quillet::utils
