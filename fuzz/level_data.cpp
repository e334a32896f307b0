// The level-data file of a task supplier: what it reads must write out as
// level data that reads back to the same records.
#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/settings/leveldata_read.h"
#include "pkg/nvx-shared/json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    auto task = settings::ParseLevelDataTask(fuzz::Text(data, size));
    if (!task.ok()) return 0;
    const std::string written = json::Encode(task.value().Data);
    auto again = settings::ParseLevelDataTask("{\"level_data\":" + written + "}");
    if (!again.ok() || json::Encode(again.value().Data) != written) __builtin_trap();
    return 0;
}
