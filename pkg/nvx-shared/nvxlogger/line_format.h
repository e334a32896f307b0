// The text of one log line: "[LEVEL] <RFC 3339 local time> <file>:<line>: <message>\n".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quillet::nvxlogger {

enum class EventLevel;

// The offset of local time from UTC at t, in seconds (east positive).
int LocalOffsetSeconds(std::chrono::system_clock::time_point t);

// t in RFC 3339 form with whole seconds, shifted by the given offset, which
// is written as "+hh:mm" / "-hh:mm", or "Z" when it is 0.
std::string FormatRfc3339(std::chrono::system_clock::time_point t, int offsetSeconds);

// The last component of a source path ("/" or "\" separated); "???" when empty.
std::string_view SourceBaseName(std::string_view path);

// One finished line. file is the caller's base name ("???" when unknown, with
// line 0); a line end is appended unless the message already ends with one.
std::string FormatLine(EventLevel level, std::chrono::system_clock::time_point t, int offsetSeconds,
                       std::string_view file, unsigned line, std::string_view message);

}  // namespace quillet::nvxlogger
