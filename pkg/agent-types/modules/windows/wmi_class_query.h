// The one builder of the WMI queries that discoverers send themselves: the
// columns of one class in one namespace.
#pragma once

#include <string>
#include <vector>

#include "pkg/agent-types/types/windata/wmi_query.h"

namespace quillet::windows {

// The query under key of those columns of table (the class; empty when the
// caller sets it later) in namespace ns, with the WQL condition and the
// authentication level when they are not empty.
windata::WMIQuery WmiClassQuery(const std::string& key, const std::string& table,
                                std::vector<std::string> columns, const std::string& ns,
                                const std::string& condition = "",
                                const std::string& authentication = "");

}  // namespace quillet::windows
