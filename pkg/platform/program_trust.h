// Programs of other products that the agent may run with its own rights, and
// the private scratch directory for the files such a program reads.
//
// The agent runs elevated: a program that someone else can replace (or a
// folder in which someone else can swap it) would run with those rights, so a
// program is trusted only when its file and every folder above it grant write
// access to administrators, SYSTEM and TrustedInstaller alone.
#pragma once

#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// True when nobody but administrators, SYSTEM and TrustedInstaller may write,
// delete, re-own or re-permission the file, and nobody else may add, delete
// or re-permission entries of the folders above it (adding a sub-folder to a
// folder is allowed: it cannot change an existing path). Inherit-only
// entries do not count. An error when an access list cannot be read.
result::Result<bool> WritableOnlyByAdministrators(std::string_view path);

// The first file that exists of ProgramSearchCandidates (program_search.h)
// for the PATH and PATHEXT environment variables: what cmd.exe would run for
// the bare name, except that the current directory and relative PATH entries
// are never searched. A batch file found (.bat, .cmd) runs through cmd.exe by
// its quoted absolute path like any other program.
result::Result<std::string> FindProgramOnPath(std::string_view name);

// A new directory below the system's program-data folder whose access list
// (not inherited) lets only administrators and SYSTEM in; its path.
result::Result<std::string> MakePrivateDirectory(std::string_view prefix);
// Writes a new file (failing when it exists) with the bytes given.
result::Error WriteNewFile(const std::string& path, std::string_view bytes);
// Removes the files of a directory made by MakePrivateDirectory, then it.
result::Error RemovePrivateDirectory(const std::string& path);

}  // namespace quillet::platform
