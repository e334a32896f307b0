// The text forms of WMI values that do not depend on COM: 32-bit reals, the
// list text of arrays, the JSON text of objects, and the descriptions and
// texts of WMI status codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/agent-types/types/windata/wmi_query.h"

namespace quillet::connectors::wmitext {

// The value widened to 64 bits, as the shortest plain decimal (no exponent)
// that reads back as that 64-bit value: 0.1f gives 0.10000000149011612.
std::string Real32Text(float v);

// One element of a list text: an object's JSON text, written as it is, or any
// other value's text, written as a JSON string in which only quotes,
// backslashes and control characters are escaped.
struct ListElement {
    bool object = false;
    std::string text;
};

// "[" elements joined by "," "]", no blanks; "[]" without elements.
std::string ListText(const std::vector<ListElement>& elements);

// A loaded object as a JSON object: keys ascending, every value a string.
std::string ObjectText(const windata::WMIRow& row);

// The description of a WMI status code (0x8004xxxx), as the scripting objects
// give it ("Invalid namespace"); empty for a code without one.
std::string WbemDescription(uint32_t code);

// The own text of a COM error: the system's message for the code (or, when
// the system has none, "COM error 0x%08x"), then " (description)" when there
// is a description.
std::string ComErrorText(uint32_t code, const std::string& systemMessage,
                         const std::string& description);

// The failure of a call made through an object whose proxy blanket could
// not be set: failure, then " (after the proxy blanket failed: <blanket>)";
// failure alone when blanket is empty (the blanket was set, or the object has
// no proxy).
std::string AfterBlanketText(const std::string& failure, const std::string& blanket);

// The class a WQL "select ... from <class> ..." reads; empty when the text
// has no such clause.
std::string QueriedClass(std::string_view wql);

}  // namespace quillet::connectors::wmitext
