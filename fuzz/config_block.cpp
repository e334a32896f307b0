// The block appended to the executable: its records, then the server key of
// the key record as the envelope and the update check read it.
#include "cmd/quillet/config_block.h"
#include "cmd/quillet/envelope.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    auto info = cmd::ExtractInfoFromPayload(fuzz::Text(data, size));
    if (info.ok()) cmd::GetRSAPublicKey(info->key, nullptr);
    return 0;
}
