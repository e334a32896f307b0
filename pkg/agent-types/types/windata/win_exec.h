// The descriptor of one command to run.
#pragma once

#include <string>
#include <vector>

#include "pkg/nvx-shared/result/result.h"
#include "pkg/platform/cmd_line.h"
#include "pkg/platform/output_text.h"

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
    // How the output is read as text: what a console program prints, the
    // bytes of a file ("type"), or a listing of names that cmd writes in
    // UTF-16 (run with /U).
    platform::OutputText Output = platform::OutputText::Console;

    // The command line the discovery service runs: Command and each argument
    // after a blank. A literal argument of "type", and a literal that is
    // exactly "HTML ON", stands between double quotes; other literals as they
    // are. A machine value (and Command when it is one) is written by the
    // command-line builder: always quoted, refused when it holds a double
    // quote, a % or a line break, since the service hands the line to cmd.
    result::Result<std::string> GenerateCommand() const;
    std::string GoFormat(bool plus) const;
};

}  // namespace quillet::windata
