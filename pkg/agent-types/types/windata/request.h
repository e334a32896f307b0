// One item of a declared batch: a WMI query, a registry read or a command,
// held by reference. A null reference is an item without a key.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "pkg/agent-types/types/windata/registry_request.h"
#include "pkg/agent-types/types/windata/win_exec.h"
#include "pkg/agent-types/types/windata/wmi_query.h"

namespace quillet::windata {

using Request = std::variant<std::shared_ptr<WMIQuery>, std::shared_ptr<RegistryRequest>,
                             std::shared_ptr<WinExec>>;

// The item's cache key; empty for a null item.
std::string KeyOf(const Request& item);
// The item as %v / %+v show it ("&{Key:...}", "<nil>" for a null item).
std::string GoFormatOf(const Request& item, bool plus);

// A Request wrapper that formats with %v / %+v.
struct RequestText {
    const Request& item;
    std::string GoFormat(bool plus) const { return GoFormatOf(item, plus); }
};

}  // namespace quillet::windata
