// How the local connector starts one command: the program by its absolute
// path and the command line handed to it.
#pragma once

#include <string>

#include "pkg/agent-types/types/windata/win_exec.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::connectors {

struct ExecLaunch {
    std::string program;
    std::string commandLine;
};

// "powershell.exe" (in any case) is Windows PowerShell from the system
// directory, given Args by the runtime's quoting rules (machine values as
// single-quoted PowerShell strings); any other Command runs through
// "<system>\cmd.exe /C" with Command of its kind and Args written for cmd. A PowerShell argument
// wrapped whole in one pair of double quotes loses them (they were meant for a command line). A
// refused argument is an error.
result::Result<ExecLaunch> PrepareExec(const windata::WinExec& exec);

}  // namespace quillet::connectors
