// Copies the command-line options into the settings record.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cmd/quillet/options.h"
#include "pkg/agent-types/settings/settings.h"

namespace quillet::cmd {

// The WMI time-out that the option's text gives: its duration (zero or less
// means no limit), or kDefaultWmiTimeout when the text is not a duration or
// does not fit in 64-bit nanoseconds, with the warning that says so, naming
// the option and the value (empty otherwise).
struct WmiTimeoutOption {
    std::chrono::nanoseconds timeout;
    std::string warning;
};
WmiTimeoutOption WmiTimeoutFromOption(const std::string& text);

// The list, duration and plain options, applied before the server address is
// read: ports and addresses, the WMI time-out, the device defaults and the
// discovery switches. Returns the warnings about values that were not taken,
// each saying what is used instead.
[[nodiscard]] std::vector<std::string> ApplyOptions(const Options& o, settings::Settings& s);

// Applied after the check-in: the sudo password, and the two global ignore
// switches only when given on the command line (they then win over the
// switches received from the server).
void ApplyExplicitOptions(const CommandLine& cl, settings::Settings& s);

}  // namespace quillet::cmd
