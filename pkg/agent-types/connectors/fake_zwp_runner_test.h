// A runner of discovery-service calls for tests: it records every call and
// answers from a queue of staged answers (an empty answer when none is left).
#pragma once

#include <deque>
#include <vector>

#include "pkg/agent-types/types/command_command.h"

namespace quillet::connectors::testing {

class FakeZWPRunner : public types::ProcessCommands {
  public:
    struct Call {
        types::ZWPTarget target;
        std::vector<zwp::NetCommand> commands;
    };

    types::ZWPRun RunZWP(const types::ZWPTarget& target,
                         const std::vector<zwp::NetCommand>& commands, const nvxlogger::Logger&,
                         const settings::Settings*) override {
        calls.push_back({target, commands});
        if (answers.empty()) return {};
        types::ZWPRun run = answers.front();
        answers.pop_front();
        return run;
    }

    // A successful answer of the given results.
    void Answer(std::vector<zwp::NetRunResult> results) {
        types::ZWPRun run;
        run.results.Results = std::move(results);
        answers.push_back(std::move(run));
    }
    void Fail(const char* text, bool fatal) {
        types::ZWPRun run;
        run.err = result::Error(text);
        run.fatal = fatal;
        answers.push_back(std::move(run));
    }

    std::deque<types::ZWPRun> answers;
    std::vector<Call> calls;
};

}  // namespace quillet::connectors::testing
