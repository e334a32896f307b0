// The agent identity: a version-4 UUID kept in the file quillet.conf of the
// working directory, and the fresh job identifier of each run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/nvx-shared/result/result.h"
#include "pkg/platform/stdio_file.h"

namespace quillet::cmd {

// n bytes from a secure random source.
using RandomSource = std::function<result::Result<std::string>(size_t n)>;
// A text that names this machine and stays the same from pass to pass.
using MachineSource = std::function<result::Result<std::string>()>;

// The 36-character text of a version-4 UUID made from 16 random bytes.
std::string FormatUuidV4(std::string_view random16);
// A fresh version-4 UUID text; an error when the random source fails.
result::Result<std::string> NewUuid(const RandomSource& random);

inline constexpr const char* kIdentityFile = "./quillet.conf";
// The largest identity file that is read: more than an identity with any
// white space a hand edit may add. A larger one holds no identity.
inline constexpr size_t kMaxIdentityFile = 64 * 1024;

// True when content is the text of a UUID (8-4-4-4-12 hexadecimal digits),
// with or without white space around it and a byte-order mark before it (a
// hand-edited file, one a deployment script wrote), in UTF-8 or in UTF-16
// with its byte-order mark.
bool HoldsIdentity(std::string_view content);

// The identity that stands in for a file at path that cannot be written: a
// version-4 UUID text made from the digest of the machine's text and the
// file's folder, the same on every pass of an agent in that folder.
result::Result<std::string> DerivedUuid(const std::string& machine, const std::string& path);

// The stable values of a machine that an identity can be derived from, in
// the order they are tried; each an error when the machine has none.
struct MachineValues {
    MachineSource guid;          // the installation's machine GUID
    MachineSource systemUuid;    // the firmware's (SMBIOS) system UUID
    MachineSource computerName;  // the computer's name, taken with
    MachineSource volumeSerial;  // the system volume's serial number
};

// The machine text of the first of values that the machine has, each source
// with its own text: the machine GUID as it is; "system uuid " and the system
// UUID in lower case (never the all-zero or all-F one, which a firmware sets
// when it names none); "computer name ", the name in upper case, a line end,
// "volume serial " and the serial (only both together). Blank values count as
// none. An error naming every reason when the machine has none of them.
MachineSource StableMachineText(MachineValues values);

// The identity kept in the file at path. When the file does not exist, or
// holds no identity (empty, cut, overwritten, larger than an identity file
// can be), a new UUID is written to it (no line end; a temporary file renamed
// over the old one) and returned; a replaced file is logged. When that write
// fails (logged "Error writing UUID to file." with the system's reason), the
// identity derived from the machine (DerivedUuid of its text, which the
// agent takes from StableMachineText) is returned instead, so that
// every pass sends the same one; the new UUID only when the machine has no
// text. Otherwise the identity the file holds, without the byte-order mark and
// the white space around it (the file is left as it is). A file that exists
// but cannot be read (a folder of that name, a denied read) is left as it is
// too: the pass takes the identity derived from the machine (logged "Error
// reading UUI file." with the reason), else a new UUID; so is a file whose
// read fails after it opened, whatever bytes came before. Never an empty
// identity; an error only when a new UUID is needed and the random source
// fails. The file is read through read.
result::Result<std::string> GetUuid(const std::string& path, const nvxlogger::Logger& logger,
                                    const RandomSource& random, const MachineSource& machine,
                                    const platform::StdioReader& read = platform::ReadStdio);

}  // namespace quillet::cmd
