// The JSON text of the check-in answer's "lists" member, read on its own: the
// input is the text of that member.
#include "fuzz/checkin.h"
#include "fuzz/fuzz_support.h"
#include "pkg/nvx-shared/json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    json::Writer w;
    w.BeginObject();
    w.Key("lists");
    w.String(fuzz::Text(data, size));
    w.EndObject();
    fuzz::CheckIn(w.Take());
    return 0;
}
