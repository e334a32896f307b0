// The agent identity: a version-4 UUID kept in the file quillet.conf of the
// working directory, and the fresh job identifier of each run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/nvx-shared/result/result.h"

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

// True when content is the text of a UUID (8-4-4-4-12 hexadecimal digits),
// with or without white space around it (a hand-edited file).
bool HoldsIdentity(std::string_view content);

// The identity that stands in for a file at path that cannot be written: a
// version-4 UUID text made from the digest of the machine's text and the
// file's folder, the same on every pass of an agent in that folder.
result::Result<std::string> DerivedUuid(const std::string& machine, const std::string& path);

// The identity kept in the file at path. When the file does not exist, or
// holds no identity (empty, cut, overwritten, larger than an identity file
// can be), a new UUID is written to it (no line end; a temporary file renamed
// over the old one) and returned; a replaced file is logged. When that write
// fails (logged "Error writing UUID to file." with the system's reason), the
// identity derived from the machine (DerivedUuid) is returned instead, so that
// every pass sends the same one; the new UUID only when the machine has no
// text. Otherwise the file's whole content, untrimmed, or "" when it cannot be
// read (logged "Error reading UUI file."). An error only when a new UUID is
// needed and the random source fails.
result::Result<std::string> GetUuid(const std::string& path, const nvxlogger::Logger& logger,
                                    const RandomSource& random, const MachineSource& machine);

}  // namespace quillet::cmd
