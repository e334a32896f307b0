// The process-wide output switch. The silent logger of the quiet option turns
// it on; from then on nothing may reach standard output or the standard error
// logger, and the program's output functions consult OutputSilenced().
#pragma once

#include <string_view>

namespace quillet::nvxlogger {

// True once the silent logger has been made in this process.
bool OutputSilenced();
// Silences standard output and the standard error logger for the rest of the
// process.
void SilenceOutput();

// Writes text to standard error as it stands (the logger's own diagnostics);
// not affected by the switch.
void WriteStderr(std::string_view text);

}  // namespace quillet::nvxlogger
