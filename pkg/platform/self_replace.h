// Replacing the running executable with a new image, keeping the old file
// hidden beside it for roll-back, and starting the replaced program again.
#pragma once

#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

struct ReplaceOutcome {
    result::Error error;          // the replacement failed (the old file is back)
    result::Error rollbackError;  // ... and putting the old file back failed too
};

// Writes image beside exePath, moves exePath aside to the hidden file
// ".<name>.old" in the same directory (replacing an earlier one), and moves
// the new image into its place; on failure the old file is moved back.
ReplaceOutcome ReplaceExecutable(const std::string& exePath, std::string_view image);

// Moves the roll-back copy that ReplaceExecutable kept back to exePath over
// the new image (which is dropped) and makes it visible again.
result::Error RestoreExecutable(const std::string& exePath);

// The hidden roll-back copy that ReplaceExecutable keeps for exePath.
std::string OldExecutablePath(const std::string& exePath);

// Starts exePath with this process's own command line (the same arguments),
// standard input, output and error; does not wait for it.
result::Error StartWithSameArguments(const std::string& exePath);

}  // namespace quillet::platform
