// The forms in which console output shows a text, for the tests of the masks
// that must hide each of them (Windows only: the console has a code page).
#pragma once

#include <string>
#include <vector>

#include "pkg/platform/process_win.h"

namespace quillet::cmd {

struct ConsoleForm {
    std::string how;
    std::string text;
};

// The text written as UTF-8 and read through the console's code page, the
// text written in that code page, which lacks some of its characters, and
// the text written in the ANSI code page and read through the console's, or
// the reverse (a file that one program wrote and another read).
inline std::vector<ConsoleForm> ConsoleFormsOf(const std::string& text) {
    const unsigned cp = platform::ConsoleOutputCodePage();
    const unsigned ansi = platform::AnsiCodePage();
    return {{"read through the code page", platform::DecodeCodePage(text, cp)},
            {"written in the code page", platform::CodePageForm(text, cp)},
            {"written in the ANSI code page, read through the console's",
             platform::CodePageForm(text, ansi, cp)},
            {"written in the console's code page, read through the ANSI one",
             platform::CodePageForm(text, cp, ansi)}};
}

inline unsigned ConsoleCodePage() {
    return platform::ConsoleOutputCodePage();
}

}  // namespace quillet::cmd
