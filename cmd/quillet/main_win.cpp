// quillet.exe: the arguments arrive as UTF-16 and are handed on as UTF-8.
#include <string>
#include <vector>

#include "cmd/quillet/agent_steps.h"
#include "cmd/quillet/console.h"
#include "cmd/quillet/run.h"
#include "pkg/platform/utf16.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.push_back(quillet::platform::Narrow(argv[i]));
    quillet::cmd::AgentSteps steps;
    return quillet::cmd::Run(args, steps, quillet::cmd::ProcessConsole(), QUILLET_VERSION);
}
