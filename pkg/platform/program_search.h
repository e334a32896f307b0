// Where cmd.exe looks for a program named without a path: the directories of
// the PATH value in order and, in each, the name with the extensions of
// PATHEXT in their order. Text only; the files are tried by the caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::platform {

// The extensions cmd.exe tries when PATHEXT is not set.
inline constexpr std::string_view kDefaultPathExt = ".COM;.EXE;.BAT;.CMD";

// The directories of a PATH value, as cmd.exe reads them: split at ";" outside
// double quotes (a quoted directory may hold a ";"), the quotes removed, empty
// entries dropped.
std::vector<std::string> SearchPathDirectories(std::string_view path);

// The extensions of a PATHEXT value in order, empty entries dropped; the
// default list when none is left.
std::vector<std::string> SearchExtensions(std::string_view pathext);

// The files to try, in order, for a program name: for each directory of path
// that is absolute (a drive with its root, or a UNC path; a relative or
// drive-relative one would depend on where the agent runs, and is skipped),
// the name with each extension of pathext. A name whose extension is already
// one of them is tried as it is first.
std::vector<std::string> ProgramSearchCandidates(std::string_view name, std::string_view path,
                                                 std::string_view pathext);

}  // namespace quillet::platform
