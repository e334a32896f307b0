// Temporary stand-in: writes lines synchronously to standard error until the
// queued file logger lands.
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"

#include <cstdio>

namespace quillet::nvxlogger {

struct NvxLogger::Impl {
    bool debug = false;
};

const char* LevelName(EventLevel level) {
    switch (level) {
        case EventLevel::Debug:
            return "DEBUG";
        case EventLevel::Error:
            return "ERROR";
        case EventLevel::Panic:
            return "PANIC";
        case EventLevel::Info:
            return "INFO";
        case EventLevel::Warning:
            return "WARNING";
    }
    return "???";
}

NvxLogger::NvxLogger() : impl_(std::make_unique<Impl>()) {}
NvxLogger::~NvxLogger() = default;

std::shared_ptr<NvxLogger> NvxLogger::NewLogger(const std::string&, const std::string&,
                                                const Options& options) {
    std::shared_ptr<NvxLogger> l(new NvxLogger());
    l->impl_->debug = options.debug;
    return l;
}

std::shared_ptr<NvxLogger> NvxLogger::NewNoLogger() {
    std::shared_ptr<NvxLogger> l(new NvxLogger());
    l->silent_ = true;
    return l;
}

bool NvxLogger::DebugEnabled() const {
    return !silent_ && impl_->debug;
}
bool NvxLogger::IsDebugLogging() {
    return impl_->debug;
}
bool NvxLogger::IsDiagnosticMode() {
    return false;
}
void NvxLogger::EndLogger() {}

result::Error NvxLogger::HandlePanic(std::exception_ptr fault, std::source_location loc) {
    if (!fault) return {};
    std::string what = "unexpected recover() value";
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Queue(EventLevel::Panic, loc, "Panic! recover() returned: " + what);
    return result::Error(what);
}

void NvxLogger::Queue(EventLevel level, const std::source_location& loc, std::string message) {
    if (silent_) return;
    std::fprintf(stderr, "[%s] %s:%u: %s\n", LevelName(level), loc.file_name(),
                 static_cast<unsigned>(loc.line()), message.c_str());
}

}  // namespace quillet::nvxlogger
