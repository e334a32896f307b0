/*
 * Builds the command line of a WinExec, and its %v / %+v text.
 */
#include "pkg/agent-types/types/windata/win_exec.h"

#include "pkg/agent-types/types/windata/gofmt_fields.h"

namespace quillet::windata {

namespace {

// A machine value as cmd reads it safely: quoted, or an error.
result::Result<std::string> MachineText(const std::string& text) {
    // An empty value becomes a pair of double quotes, so it still takes one argument position.
    if (text.empty()) return std::string("\"\"");
    // A value that cannot be written for cmd fails here, and GenerateCommand hands that error
    // back.
    return platform::CmdCommandText({platform::CmdArg::Value(text)});
}

}  // namespace

// The result is the Command followed by each argument after one space. Machine values are quoted
// by MachineText, and any failure of that quoting aborts the whole command. When the Command is
// "type", every other argument is wrapped in double quotes; otherwise only the exact argument
// "HTML ON" is wrapped, and the rest are appended unchanged.
result::Result<std::string> WinExec::GenerateCommand() const {
    std::string out = Command;
    if (CommandKind == platform::CmdArg::Kind::MachineValue) {
        auto command = MachineText(Command);
        if (!command.ok()) return command.error();
        out = command.value();
    }
    const bool quoteAll = Command == "type";
    for (const auto& arg : Args) {
        const std::string& a = arg.text();
        out += ' ';
        if (arg.kind() == platform::CmdArg::Kind::MachineValue) {
            auto value = MachineText(a);
            if (!value.ok()) return value.error();
            out += value.value();
        } else if (quoteAll || a == "HTML ON") {
            out += '"' + a + '"';
        } else {
            out += a;
        }
    }
    return out;
}

// This gives "&{Key:... NonSystem:...}", with fields in the order listed here.
std::string WinExec::GoFormat(bool plus) const {
    return detail::RecordText(plus, true)
        .Field("Key", Key)
        .Field("LinkedKey", LinkedKey)
        .Field("LinkedIgnore", LinkedIgnore)
        .Field("Command", Command)
        .Field("Args", Args)
        .Field("NonSystem", NonSystem)
        .Done();
}

}  // namespace quillet::windata
