// Command lines for cmd.exe and for programs that parse their own arguments.
//
// cmd.exe does not follow the C runtime's quoting: it expands %variables%
// everywhere and treats & | < > ^ ( ) as operators outside double quotes.
// Every argument therefore says where it comes from:
//  - a literal of the code is written as it stands (its quotes and %vars%
//    are meant for cmd);
//  - a value read from the machine (a file name, a registry value, a process
//    path...) is always wrapped in double quotes, which make cmd's operators
//    inert, and is refused when it holds a double quote, a % or a line break,
//    which quotes cannot neutralise.
// A literal with an odd number of double quotes is refused: it would flip
// cmd's quote state for everything after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

class CmdArg {
  public:
    enum class Kind { Literal, MachineValue };

    // A fixed text of the code, passed to cmd unchanged.
    static CmdArg Literal(std::string text) { return CmdArg(Kind::Literal, std::move(text)); }
    // A text that came from the machine; always quoted, never interpreted.
    static CmdArg Value(std::string text) { return CmdArg(Kind::MachineValue, std::move(text)); }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    bool operator==(const CmdArg& o) const { return kind_ == o.kind_ && text_ == o.text_; }
    // %v shows the text as it stands.
    std::string GoFormat(bool) const { return text_; }

  private:
    CmdArg(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// The longest command line cmd.exe accepts, in characters.
inline constexpr size_t kCmdMaxLine = 8191;

// The command text that cmd.exe runs: the arguments written for cmd and joined
// by single blanks; empty arguments are left out. A refused value, a line
// break or NUL in any argument, or a line longer than cmd accepts is an error.
result::Result<std::string> CmdCommandText(const std::vector<CmdArg>& args);

// The whole command line that starts cmd.exe (given by its absolute path) on
// the command text: "<cmd>" /D /V:OFF /S /C "<text>". /S makes cmd strip
// exactly the outer pair of quotes, whatever the text starts with; /D skips
// the AutoRun commands of the registry; /V:OFF keeps !name! inert. With
// unicode, /U follows /D: cmd's internal commands (dir, echo, its messages)
// then write UTF-16 to a pipe instead of the console code page.
result::Result<std::string> CmdCommandLine(std::string_view cmdPath,
                                           const std::vector<CmdArg>& args, bool unicode = false);

// One argument of a PowerShell script: a literal as it stands (it is script
// text); a machine value as a single-quoted PowerShell string with every
// single quote doubled, refused when it holds a double quote (the runtime's
// quoting of the command line would end there) or a line break.
result::Result<std::string> PowerShellArgText(const CmdArg& arg);

// One argument quoted by the C runtime's rules (what CommandLineToArgvW
// undoes): an empty argument is "", an argument with a blank, tab, line break
// or quote is wrapped in quotes, an inner quote gets a backslash and the
// backslashes before a quote or the closing quote are doubled.
std::string QuoteArgv(std::string_view arg);

// A command line for a program started directly: the quoted program path and
// each argument quoted by QuoteArgv, joined by blanks.
std::string ArgvCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace quillet::platform
