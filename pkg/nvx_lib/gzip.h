// gzip helpers and the compressed debug log line.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::nvx_lib {

// The gzip stream (default compression level) of data.
result::Result<std::string> GzipData(std::string_view data);

// Base64 of the gzip stream of text when that is not longer than text; else
// text itself with the error "no gzip" (or the compression error).
result::Result<std::string> GzipString(std::string_view text);

// Writes one debug line: "gCommand: <compressed form>", or the text itself
// when compressing does not make it shorter. Nothing without a logger or
// outside debug mode.
void WriteToLogText(const nvxlogger::Logger& logger, const std::source_location& loc,
                    const std::string& text);

template <class... A>
void WriteToLog(const nvxlogger::Logger& logger, nvxlogger::Fmt format, const A&... args) {
    if (!logger) return;
    try {
        WriteToLogText(logger, format.loc, gofmt::Sprintf(format.text, args...));
    } catch (...) {
        (void)logger->HandlePanic(std::current_exception());  // logged; the line is only lost
    }
}

}  // namespace quillet::nvx_lib
