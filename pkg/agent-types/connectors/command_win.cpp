// Commands of the local connector: cmd.exe /C for commands, powershell.exe
// for PowerShell scripts, both by absolute path from the system directory.
#include <string_view>

#include "pkg/agent-types/connectors/command_win.h"
#include "pkg/agent-types/connectors/exec_log.h"
#include "pkg/agent-types/connectors/local_machine.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/platform/cmd_line.h"
#include "pkg/platform/process_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::connectors {

namespace {

// CreateProcess takes at most 32767 characters, the terminator included.
constexpr size_t kMaxProcessLine = 32767;

// A script wrapped whole in one pair of double quotes, with none inside, was
// quoted for a command line; the argument is quoted here, so those quotes
// would make the script a mere string.
std::string WithoutOuterQuotes(const std::string& arg) {
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"' &&
        arg.find('"', 1) == arg.size() - 1)
        return arg.substr(1, arg.size() - 2);
    return arg;
}

}  // namespace

// PowerShell parses its own command line by the runtime's rules: each
// argument reaches it exactly as given. Everything else runs through cmd.
result::Result<ExecLaunch> PrepareExec(const windata::WinExec& exec) {
    if (unicode::AsciiEqualFold(exec.Command, "powershell.exe")) {
        auto ps = platform::PowerShellExePath();
        if (!ps.ok()) return ps.error();
        std::vector<std::string> args;
        for (const auto& a : exec.Args) {
            auto text = platform::PowerShellArgText(a);
            if (!text.ok()) return text.error();
            args.push_back(WithoutOuterQuotes(text.value()));
        }
        std::string line = platform::ArgvCommandLine(ps.value(), args);
        if (platform::Widen(line).size() >= kMaxProcessLine)
            return result::Error(gofmt::Sprintf(
                "command line of %d characters is longer than a program accepts", line.size()));
        return ExecLaunch{ps.value(), std::move(line)};
    }
    auto cmd = platform::CmdExePath();
    if (!cmd.ok()) return cmd.error();
    std::vector<platform::CmdArg> args;
    args.reserve(exec.Args.size() + 1);
    args.push_back(exec.CommandKind == platform::CmdArg::Kind::MachineValue
                       ? platform::CmdArg::Value(exec.Command)
                       : platform::CmdArg::Literal(exec.Command));
    args.insert(args.end(), exec.Args.begin(), exec.Args.end());
    auto line =
        platform::CmdCommandLine(cmd.value(), args, exec.Output == platform::OutputText::Unicode);
    if (!line.ok()) return line.error();
    return ExecLaunch{cmd.value(), line.value()};
}

namespace {

bool NothingToRun(const windata::WinExec& exec) {
    if (!exec.Command.empty()) return false;
    for (const auto& a : exec.Args)
        if (!a.text().empty()) return false;
    return true;
}

result::Result<std::string> Run(const windata::WinExec& exec) {
    // A request without any text has cmd run an empty line: no output.
    if (NothingToRun(exec)) return std::string();
    auto launch = PrepareExec(exec);
    if (!launch.ok()) return launch.error();
    platform::ProcessOptions opt;
    opt.timeLimit = kCommandTimeLimit;
    opt.text = exec.Output;
    auto run = platform::RunProcess(launch->program, launch->commandLine, opt);
    if (!run.ok()) return {run->output, run.error()};
    if (run->exitCode != 0)
        return {run->output, result::Error(gofmt::Sprintf("exit status %d", run->exitCode))};
    return run->output;
}

}  // namespace

std::vector<std::string> ConsoleOutputForms(const std::string& secret) {
    std::vector<std::string> forms;
    for (const CodePageRead& r :
         OutputCodePageReads(platform::ConsoleOutputCodePage(), platform::AnsiCodePage()))
        forms.push_back(platform::CodePageForm(secret, r.written, r.read));
    return forms;
}

result::Result<std::string> LocalMachineOperations::getExecData(WMIConnector& c,
                                                                const windata::WinExec& exec) {
    c.totalCmds++;
    auto out = Run(exec);
    LogExec(c, exec, out.value(), out.error(), ConsoleOutputForms);
    if (!out.ok()) return {out.value(), formatError(out.error())};
    return utils::TrimAsciiSpace(out.value());
}

}  // namespace quillet::connectors
