// Replacing the running executable with a new image, keeping the old file
// hidden beside it for roll-back, and starting the replaced program again.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

struct ReplaceOutcome {
    result::Error error;          // the replacement failed (the old file is back)
    result::Error rollbackError;  // ... and putting the old file back failed too
};

// Writes image beside exePath as the staged file StagedExecutablePath(exePath)
// (replacing an earlier one) and returns that path; nothing is left behind
// on failure.
result::Result<std::string> StageExecutable(const std::string& exePath, std::string_view image);

// Moves exePath aside to the hidden file ".<name>.old" in the same directory
// (replacing an earlier one), and moves the staged image into its place; on
// failure the old file is moved back and the staged file is removed.
ReplaceOutcome SwapInStagedExecutable(const std::string& exePath);

// Removes the staged image of exePath, which is not to be applied.
void DropStagedExecutable(const std::string& exePath);

// StageExecutable, then SwapInStagedExecutable.
ReplaceOutcome ReplaceExecutable(const std::string& exePath, std::string_view image);

// Moves the roll-back copy that ReplaceExecutable kept back to exePath over
// the new image (which is dropped) and makes it visible again.
result::Error RestoreExecutable(const std::string& exePath);

// The hidden roll-back copy that ReplaceExecutable keeps for exePath.
std::string OldExecutablePath(const std::string& exePath);
// The staged image beside exePath: ".<name>.new".
std::string StagedExecutablePath(const std::string& exePath);

struct ProgramRun {
    uint32_t exitCode = 0;
    std::string output;  // standard output and standard error as written
};

// Runs the program at path with the one option "-version" (standard input
// the NUL device) and waits for its end within limit. An error when it does
// not start or is stopped at the limit; any exit code is a run.
result::Result<ProgramRun> RunVersionOption(const std::string& path,
                                            std::chrono::milliseconds limit);

// Starts exePath with this process's own command line (the same arguments),
// standard input, output and error; does not wait for it.
result::Error StartWithSameArguments(const std::string& exePath);

}  // namespace quillet::platform
