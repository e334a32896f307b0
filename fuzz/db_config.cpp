// The configuration files of MySQL (my.ini) and MongoDB (mongod.cfg).
#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/modules/windows/db_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    const std::string text(fuzz::Text(data, size));
    (void)windows::ParseMyIni(text);
    (void)windows::ParseMongoConfig(text);
    return 0;
}
