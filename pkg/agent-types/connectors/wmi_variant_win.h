// The value-to-text conversion of the WMI engine, for one VARIANT.
#pragma once

#include <windows.h>

#include <wbemcli.h>

#include <string>
#include <vector>

namespace quillet::connectors::wmidetail {

// The text of a property value whose CIM type is cim. subColumns are the
// properties read from an object value (or from each object of a list).
std::string VariantText(const VARIANT& value, CIMTYPE cim,
                        const std::vector<std::string>& subColumns, bool allowMissingFields);

}  // namespace quillet::connectors::wmidetail
