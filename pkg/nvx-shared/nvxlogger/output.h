// The process-wide output switch and the one sink of diagnostics that do not
// go through a logger. The silent logger of the quiet option turns the switch
// on; from then on nothing may reach standard output or standard error: the
// sink drops what it is given and the program's console consults
// OutputSilenced().
#pragma once

#include <string_view>

namespace quillet::nvxlogger {

// True once the silent logger has been made in this process.
bool OutputSilenced();
// Silences standard output and the standard error logger for the rest of the
// process.
void SilenceOutput();

// Writes text to standard error (the logger's own diagnostics and every other
// direct one) with the secret texts of secret_texts.h masked, nothing once the
// output is silenced.
void WriteStderr(std::string_view text);

}  // namespace quillet::nvxlogger
