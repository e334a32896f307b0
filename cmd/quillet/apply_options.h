// Copies the command-line options into the settings record.
#pragma once

#include "cmd/quillet/options.h"
#include "pkg/agent-types/settings/settings.h"

namespace quillet::cmd {

// The list, duration and plain options, applied before the server address is
// read: ports and addresses, the WMI time-out, the device defaults and the
// discovery switches.
void ApplyOptions(const Options& o, settings::Settings& s);

// Applied after the check-in: the sudo password, and the two global ignore
// switches only when given on the command line (they then win over the
// switches received from the server).
void ApplyExplicitOptions(const CommandLine& cl, settings::Settings& s);

}  // namespace quillet::cmd
