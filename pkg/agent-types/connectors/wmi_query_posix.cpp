// WMI exists only on Windows: in the native build every query fails, after
// the same lock, thread and test seam as on Windows.
#include "pkg/agent-types/connectors/wmi_client.h"

namespace quillet::connectors::wmidetail {

queryResult queryBase(const QueryInput& in) {
    RunQueryHook(in.wql);
    return {result::Error("wmi: not available on this platform"), {}, {}};
}

}  // namespace quillet::connectors::wmidetail
