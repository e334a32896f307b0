// Values that name this machine and its installation of the operating system
// and stay the same from start to start: what a program can tie its own
// identity to when it cannot keep one in a file.
#pragma once

#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

// On Windows the MachineGuid value of HKLM\SOFTWARE\Microsoft\Cryptography
// (set when the system is installed), natively /etc/machine-id; lower case,
// surrounding white space removed. An error when there is none.
result::Result<std::string> MachineIdentifier();

// The system UUID that the firmware's SMBIOS tables name (the one that
// Win32_ComputerSystemProduct reports), natively /sys/class/dmi/id/product_uuid;
// lower case, as the firmware gives it (an all-zero or all-F one too). An
// error when there is none.
result::Result<std::string> SystemUuid();
// The system UUID of the SMBIOS tables as Windows hands them out (the
// RawSMBIOSData of GetSystemFirmwareTable: an 8-byte header with the SMBIOS
// version and the length of the structures that follow), written as
// Win32_ComputerSystemProduct writes it (from version 2.6 on, the first three
// groups are stored least significant byte first) in lower case. An error
// when no System Information structure with a UUID is found.
result::Result<std::string> SmbiosSystemUuid(std::string_view raw);

// The computer's name (its NetBIOS name; natively the host name).
result::Result<std::string> ComputerName();
// The serial number of the volume that holds the system's folder as eight
// hexadecimal digits in lower case; natively an error.
result::Result<std::string> SystemVolumeSerial();

}  // namespace quillet::platform
