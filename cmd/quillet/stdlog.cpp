/*
 * Formats messages as lines stamped with the local time; StdLog reads the clock and sends the text
 * that StdLogLine builds to the console's error stream.
 */
#include "cmd/quillet/stdlog.h"

#include <cstdio>

namespace quillet::cmd {

std::string StdLogLine(const std::tm& t, std::string_view message) {
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 0 prints as 01.
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string line = stamp;
    line.append(message);
    // A message that already ends in a line break gets no second one.
    if (line.empty() || line.back() != '\n') line += '\n';
    return line;
}

void StdLog(Console& console, std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    console.Err(StdLogLine(local, message));
}

}  // namespace quillet::cmd
