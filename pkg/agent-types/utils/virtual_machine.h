// Tables that tell a virtual machine from its network addresses and from its
// manufacturer and model texts.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::utils {

// A hypervisor's MAC-address prefix: three hexadecimal octets joined by
// colons, in lower case.
struct VirtualMACPrefix {
    std::string_view prefix;
    std::string_view hypervisor;
};

// One rule of the subtype table: a manufacturer or model containing match
// (lower case) gives subtype, unless the model contains exclude.
struct VirtualSubtypeRule {
    std::string_view match;
    std::string_view subtype;
    std::string_view exclude;
};

const std::array<VirtualMACPrefix, 26>& VirtualMACPrefixes();
const std::array<VirtualSubtypeRule, 50>& VirtualSubtypeRules();

// True when every address starts with a hypervisor prefix (letter case
// ignored), with the hypervisor of the last address; false for an empty list
// or at the first address without a known prefix.
std::pair<bool, std::string> IsVirtualMAC(const std::vector<std::string>& addresses);

// The virtual subtype that the manufacturer and model texts name; empty when
// none does or the rules disagree without a word settling it.
std::string GetVirtualSubtype(std::string_view manufacturer, std::string_view model);

}  // namespace quillet::utils
