#include "pkg/agent-types/types/windata/win_exec.h"

#include "pkg/agent-types/types/windata/gofmt_fields.h"

namespace quillet::windata {

std::string WinExec::GenerateCommand() const {
    std::string out = Command;
    bool quoteAll = Command == "type";
    for (const auto& arg : Args) {
        const std::string& a = arg.text();
        out += ' ';
        if (quoteAll || a == "HTML ON") {
            out += '"' + a + '"';
        } else {
            out += a;
        }
    }
    return out;
}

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
