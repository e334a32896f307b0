// The JSON reader of server texts: what it reads must write out as JSON that
// reads back to the same text.
#include "fuzz/fuzz_support.h"
#include "pkg/nvx-shared/json/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    auto value = json::Parse(fuzz::Text(data, size));
    if (!value.ok()) return 0;
    std::string written = json::Encode(value.value());
    auto again = json::Parse(written);
    if (!again.ok() || json::Encode(again.value()) != written) __builtin_trap();
    return 0;
}
