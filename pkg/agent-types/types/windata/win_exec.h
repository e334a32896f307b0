// The descriptor of one command to run.
#pragma once

#include <string>
#include <vector>

#include "pkg/platform/cmd_line.h"

namespace quillet::windata {

struct WinExec {
    std::string Key;  // cache key
    std::string LinkedKey;
    std::string LinkedIgnore;
    std::string Command;
    // MachineValue when any part of Command comes from the machine (a program
    // path built from an install folder): it is then quoted and checked like
    // a machine value argument.
    platform::CmdArg::Kind CommandKind = platform::CmdArg::Kind::Literal;
    // Each argument says whether it is a fixed text of the code or a value
    // read from the machine (always quoted for cmd, see cmd_line.h).
    std::vector<platform::CmdArg> Args;
    bool NonSystem = false;
    // The output holds configuration text: logs show its size, never the text.
    bool OutputSizeOnly = false;

    // The command line the discovery service runs: Command and each argument
    // after a blank; every argument of "type", and an argument that is exactly
    // "HTML ON", stands between double quotes. Nothing else is quoted.
    std::string GenerateCommand() const;
    std::string GoFormat(bool plus) const;
};

}  // namespace quillet::windata
