// The lines of a log file without what changes from run to run or edit to
// edit: "[LEVEL] file: message" of each line (the time and the line number
// left out), for tests that pin what a step logs.
#pragma once

#include <string>

namespace quillet::testsupport {

// One line per logged line; a line of another form stays as it is.
std::string LogMessages(const std::string& path);

}  // namespace quillet::testsupport
