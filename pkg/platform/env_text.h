// Paths that products store with environment variables in them
// ("%SystemDrive%\inetpub\wwwroot"), expanded the way the product itself does,
// and the variables one by one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// The text with each %NAME% of a variable of the agent's environment replaced
// by its value; a name that is not set stays as written. An error when the
// expanded text would exceed 32767 characters.
result::Result<std::string> ExpandEnvironmentText(std::string_view text);

// The value of a variable of the agent's environment, the one reader of it:
// nothing when it is not set or the name cannot be one (empty, or holding
// "="); a variable set to an empty value reads as an empty text (callers to
// whom empty and unset mean the same take value_or("")).
std::optional<std::string> EnvironmentVariable(const std::string& name);

}  // namespace quillet::platform
