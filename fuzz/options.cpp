// The command line: the input split at NUL bytes into arguments, parsed and
// copied into the settings as a run does.
#include <vector>

#include "cmd/quillet/apply_options.h"
#include "cmd/quillet/options.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    std::vector<std::string> args;
    std::string_view rest = fuzz::Text(data, size);
    while (!rest.empty()) {
        auto [arg, after] = fuzz::Split(rest, '\0');
        args.emplace_back(arg);
        if (arg.size() == rest.size()) break;
        rest = after;
    }
    cmd::CommandLine commandLine("quillet");
    if (commandLine.Parse(args) != cmd::FlagSet::Outcome::Ok) return 0;
    settings::Settings s;
    s.Init();
    // A value that is warned about leaves the default in its place.
    if (!cmd::ApplyOptions(commandLine.Get(), s).empty() &&
        s.DiscoveryOptions.WMITimeout != cmd::kDefaultWmiTimeout)
        __builtin_trap();
    cmd::ApplyExplicitOptions(commandLine, s);
    return 0;
}
