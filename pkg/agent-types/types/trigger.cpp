#include "pkg/agent-types/types/trigger.h"

#include "pkg/nvx-shared/nvxlogger/output.h"

namespace quillet::types {

bool Trigger::IsTrigger() {
    if (!Enabled.empty() && Enabled != "true") return false;
    if (StartBoundary.empty()) return true;

    // RFC 3339 with "Z" or a numeric offset; then an offset without colon
    // ("+0200"); then the same without a zone, taken as UTC (Task Scheduler
    // writes local boundaries that way).
    auto parsed = Time::ParseRFC3339(StartBoundary);
    if (parsed.ok()) {
        StartBoundaryTime = parsed.value();
        return true;
    }
    if (StartBoundary.find_first_of("+-") != std::string::npos) {
        auto numeric = Time::ParseNumericOffset(StartBoundary);
        if (numeric.ok()) {
            StartBoundaryTime = numeric.value();
            return true;
        }
    }
    auto local = Time::ParseRFC3339(StartBoundary + "Z");
    if (local.ok()) {
        StartBoundaryTime = local.value();
    } else {
        // The first parser's complaint names the text as it stands.
        nvxlogger::WriteStderr(parsed.error().Text() + " " + StartBoundary + "\n");
    }
    return true;
}

}  // namespace quillet::types
