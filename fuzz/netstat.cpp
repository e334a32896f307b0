// The lines of a netstat listing, in the Windows and the unix layout.
#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/service_ports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    // The settings are built once and are const, so every input is parsed against the same values.
    static const settings::Settings s = [] {
        settings::Settings out;
        out.Init();
        return out;
    }();
    std::string_view rest = fuzz::Text(data, size);
    // Each line is parsed in both layouts, each time into a fresh record, so one parse cannot
    // carry state into the next.
    while (!rest.empty()) {
        auto [line, next] = fuzz::Split(rest, '\n');
        rest = next;
        for (bool unixLayout : {false, true}) {
            types::ServicePortsData p;
            (void)p.Parse(s, std::string(line), unixLayout, ':');
        }
    }
    return 0;
}
