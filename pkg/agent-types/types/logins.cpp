/*
 * Writes a last login as a JSON object: the three identity texts only when non-empty, the last use
 * time always.
 */
#include "pkg/agent-types/types/logins.h"

namespace quillet::types {

using json::Field;
using json::FieldOmitEmpty;

void LastLogin::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "sid", SID);
    FieldOmitEmpty(w, "domain", Domain);
    FieldOmitEmpty(w, "username", Username);
    Field(w, "last_use_time", LastUseTime);
    w.EndObject();
}

}  // namespace quillet::types
