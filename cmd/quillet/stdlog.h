// The plain standard error logger: "YYYY/MM/DD HH:MM:SS message" and a line end.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "cmd/quillet/console.h"

namespace quillet::cmd {

// One line of the standard error logger for the given local time.
std::string StdLogLine(const std::tm& local, std::string_view message);

// Writes one line stamped with the current local time to the console's
// standard error.
void StdLog(Console& console, std::string_view message);

}  // namespace quillet::cmd
