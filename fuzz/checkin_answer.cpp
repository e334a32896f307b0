// The server's check-in answer: the body of a 200 answer as the agent stores
// its lists and ignore values.
#include "fuzz/checkin.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::fuzz::CheckIn(std::string(quillet::fuzz::Text(data, size)));
    return 0;
}
