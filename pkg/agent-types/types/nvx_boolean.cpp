/*
 * Reads the server's "yes"/"no" text into a boolean; the match is case-sensitive, so "Yes" is an
 * error.
 */
#include "pkg/agent-types/types/nvx_boolean.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::types {

result::Result<NvxBoolean> NvxBoolean::FromText(const std::string& text) {
    if (text == "yes") return NvxBoolean(true);
    if (text == "no") return NvxBoolean(false);
    return result::Error(gofmt::Sprintf("Invalid value for NvxBoolean: %s", text));
}

}  // namespace quillet::types
