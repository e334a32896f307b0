/*
 * Reduces each log line to its level, file and message for comparisons in tests; a line that lacks
 * any of the expected separators is copied through unchanged.
 */
#include "test/support/log_messages.h"

#include "test/support/testsupport.h"

namespace quillet::testsupport {

// A line reads "[LEVEL] <time> <file>:<line>: <message>".
std::string LogMessages(const std::string& path) {
    std::string text = ReadFile(path);
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // A trailing CR is removed so that CRLF and LF logs give the same output, and blank lines
        // are dropped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t level = line.find("] ");
        size_t file = level == std::string::npos ? level : line.find(' ', level + 2);
        size_t colon = file == std::string::npos ? file : line.find(':', file + 1);
        size_t message = colon == std::string::npos ? colon : line.find(": ", colon + 1);
        if (message == std::string::npos) {
            out += line + "\n";
            continue;
        }
        // Example: "[INFO] 12:00:01 a/b.cpp:42: started" has level=5, file=15, colon=23 and
        // message=26, which gives "[INFO] a/b.cpp: started"; the file search starts after the
        // time, so the colons inside the time are skipped.
        out += line.substr(0, level + 2) + line.substr(file + 1, colon - file - 1) +
               line.substr(message) + "\n";
    }
    return out;
}

}  // namespace quillet::testsupport
