// One key-value exchange item of a Hyper-V guest (an XML fragment).
#include "pkg/agent-types/modules/windows/kvp_xml.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)quillet::windows::ParseKec(quillet::fuzz::Text(data, size));
    return 0;
}
