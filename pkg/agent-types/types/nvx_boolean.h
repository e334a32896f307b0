// A boolean that the server expects as the text "yes" or "no".
#pragma once

#include <string>

#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::types {

struct NvxBoolean {
    bool Value = false;

    NvxBoolean() = default;
    NvxBoolean(bool v) : Value(v) {}  // NOLINT: plain conversion from bool
    operator bool() const { return Value; }

    void WriteJson(json::Writer& w) const { w.String(Value ? "yes" : "no"); }
    // Reads the decoded JSON text "yes" or "no"; anything else is an error.
    static result::Result<NvxBoolean> FromText(const std::string& text);
};

}  // namespace quillet::types
