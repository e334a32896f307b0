// An Oracle tnsnames file.
#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/modules/common/common_module.h"

// Each input gets a fresh record, while the module is built once and only called through a const
// reference.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    static const common::CommonModule core;
    types::DataBaseData record;
    (void)core.OracleParseTnsNames(std::string(fuzz::Text(data, size)), record);
    return 0;
}
