// Writing helpers shared by the settings records' JSON forms.
#pragma once

#include <string_view>

#include "pkg/agent-types/settings/details.h"
#include "pkg/agent-types/settings/leveldata.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/platform/crypto.h"

namespace quillet::settings {

// A list or map with no entries is written as null (it was never filled).
template <class T>
void WriteListOrNull(json::Writer& w, const T& v) {
    if (v.empty()) {
        w.Null();
    } else {
        json::WriteValue(w, v);
    }
}

// Bytes as Base64 text; null when empty.
inline void WriteBytes(json::Writer& w, const Bytes& b) {
    if (b.empty()) {
        w.Null();
    } else {
        w.String(platform::crypto::Base64Encode(b));
    }
}

// A details map, omitted when absent or empty.
inline void WriteDetails(json::Writer& w, std::string_view key, const DetailsRef& d) {
    if (!d || d->empty()) return;
    json::Field(w, key, *d);
}

}  // namespace quillet::settings
