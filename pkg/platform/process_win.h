// Child processes: start a program by its absolute path, capture its standard
// output and standard error together (in the order written), wait for its end
// within an optional time limit, and decode its output to UTF-8.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pkg/nvx-shared/result/result.h"
#include "pkg/platform/output_text.h"

namespace quillet::platform {

struct ProcessOptions {
    // The child and everything it started are stopped when this runs out;
    // zero means no limit.
    std::chrono::milliseconds timeLimit{0};
    // Captured output beyond this many bytes stops the child and is an error.
    size_t maxOutputBytes = 64u * 1024 * 1024;
    // How the captured bytes are read as text.
    OutputText text = OutputText::Console;
};

struct ProcessOutput {
    // Standard output and standard error as written, decoded to UTF-8 as
    // the options' text kind says: for console output from the console code
    // page (the OEM code page without a console), or from UTF-16 when they
    // begin with a byte-order mark; for file bytes by DecodeFileBytes with
    // the ANSI code page; for Unicode output from UTF-16.
    std::string output;
    uint32_t exitCode = 0;
};

// Starts applicationPath (an absolute path; nothing is searched) with the
// given command line, standard input reading the NUL device. The child gets
// the agent's environment with NoDefaultCurrentDirectoryInExePath set, so
// that neither it nor its own children search the working directory for
// programs, and the agent's working directory. A child that does not start is
// an error; one stopped by the time limit or the output bound gives the output
// read so far with an error. A non-zero exit code is not an error here.
result::Result<ProcessOutput> RunProcess(const std::string& applicationPath,
                                         const std::string& commandLine,
                                         const ProcessOptions& options = {});

// The system directory (GetSystemDirectoryW), e.g. C:\Windows\system32.
result::Result<std::string> SystemDirectory();
// cmd.exe and Windows PowerShell in the system directory.
result::Result<std::string> CmdExePath();
result::Result<std::string> PowerShellExePath();

// Bytes in the given code page to UTF-8; invalid sequences become U+FFFD.
std::string DecodeCodePage(const std::string& bytes, unsigned codePage);
// UTF-8 text as the given code page writes it, read back as UTF-8 through
// the code page readIn (the same one when not given): each character the
// code page cannot show becomes what the conversion makes of it (a near
// letter, else "?"), as in what a console program prints; read through
// another code page, the bytes become that code page's characters.
std::string CodePageForm(const std::string& text, unsigned codePage,
                         std::optional<unsigned> readIn = std::nullopt);
// The bytes a command wrote, decoded as the text kind says.
std::string DecodeOutput(const std::string& bytes, OutputText text);
// The code page that command output is decoded from: the console's output
// code page, else the OEM code page.
unsigned ConsoleOutputCodePage();
// The ANSI code page (GetACP): the one that text files without a byte-order
// mark that are not UTF-8 are read in.
unsigned AnsiCodePage();

}  // namespace quillet::platform
