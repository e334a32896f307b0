// Date and time texts of the machine: the free-form reader, the WMI and
// registry forms, and a scheduled task's start boundary.
#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/types/trigger.h"
#include "pkg/agent-types/utils/datetime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    std::string_view text = fuzz::Text(data, size);
    (void)utils::ParseFreeFormDate(text);
    (void)utils::WindowsDateTime(text);
    types::Trigger t;
    t.StartBoundary = std::string(text);
    t.IsTrigger();
    return 0;
}
