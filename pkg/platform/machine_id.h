// A text that names this installation of the operating system and stays the
// same from start to start: what a program can tie its own identity to when
// it cannot keep one in a file.
#pragma once

#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// On Windows the MachineGuid value of HKLM\SOFTWARE\Microsoft\Cryptography
// (set when the system is installed), natively /etc/machine-id; lower case,
// surrounding white space removed. An error when there is none.
result::Result<std::string> MachineIdentifier();

}  // namespace quillet::platform
