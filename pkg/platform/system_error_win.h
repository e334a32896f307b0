// Texts of Win32 error codes.
#pragma once

#include <windows.h>

#include <string>

namespace quillet::platform {

// The system's message for a Win32 error code, in US English when the system
// has it, surrounding white space removed. A file-not-found code always gives
// "The system cannot find the file specified." so that a missing file or key
// reads the same on every system language. An unknown code gives
// "Winapi error #<code>".
std::string SystemErrorText(DWORD code);

}  // namespace quillet::platform
