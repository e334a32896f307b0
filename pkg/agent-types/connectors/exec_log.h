// The DEBUG line of one command run, with every configured secret masked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pkg/agent-types/types/windata/win_exec.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::connectors {

class WMIConnector;

// "Exec: <output>, cmd: <command> [<args>]" and, for a failed run,
// ", error: <error>" after it, logged through the settings' logger at DEBUG
// only; nothing is formatted when debug logging is off.
// outputForms gives the other forms a secret takes in decoded command output
// (a program that writes it as UTF-8 is read through the console's code
// page; one that writes it in that code page loses the characters the code
// page lacks); those forms are masked in the output too.
using SecretForms = std::function<std::vector<std::string>(const std::string&)>;
void LogExec(WMIConnector& c, const windata::WinExec& exec, const std::string& output,
             const result::Error& err, const SecretForms& outputForms = {});

// The secrets followed by the forms outputForms gives for each. A form made of
// "?" alone (a code page that has none of the secret's characters) is left
// out: it would mask every "?".
std::vector<std::string> WithOutputForms(const std::vector<std::string>& secrets,
                                         const SecretForms& outputForms);

// The code page a text was written in and the one it is read through.
struct CodePageRead {
    unsigned written;
    unsigned read;
    bool operator==(const CodePageRead&) const = default;
};
inline constexpr unsigned kUtf8CodePage = 65001;

// How captured output may show a secret, given the console's output code
// page and the ANSI code page: written as UTF-8 and read through the
// console's code page, written in the console's and read through it, and,
// where the two code pages differ, written in either and read through the
// other (a file that one program wrote and another read). Reads that change
// nothing (UTF-8 read as UTF-8) are left out, and each pair comes once.
std::vector<CodePageRead> OutputCodePageReads(unsigned console, unsigned ansi);

// The forms a secret takes in the decoded output of a console program on this
// machine: the secret written and read through each pair of
// OutputCodePageReads for this machine's code pages, where a code page may
// lack some of its characters. None outside Windows.
std::vector<std::string> ConsoleOutputForms(const std::string& secret);

// The text with each secret (and its quoted and escaped forms) and every
// password value it carries masked.
std::string MaskSecrets(const std::string& text, const std::vector<std::string>& secrets);

}  // namespace quillet::connectors
