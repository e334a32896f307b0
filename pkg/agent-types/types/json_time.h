// A point in time that is written as its date only.
#pragma once

#include "pkg/agent-types/types/time.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

struct JSONTime {
    Time Value;

    JSONTime() = default;
    JSONTime(Time t) : Value(t) {}  // NOLINT: plain conversion from Time

    // "2006-01-02" in the time's own zone; "" for the zero time.
    void WriteJson(json::Writer& w) const { w.String(Value.IsZero() ? "" : Value.DateText()); }
};

}  // namespace quillet::types
