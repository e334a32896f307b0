// File-name patterns, the plain-text test and the directory checks of
// captured component configuration files.
#pragma once

#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::windows {

// Matches a whole file name against a pattern of "*" (any run of characters
// but "\"), "?" (one character but "\") and classes "[a-z]", "[^0-9]"; the
// other characters stand for themselves. A malformed pattern is an error,
// whatever the name.
result::Result<bool> MatchFileName(std::string_view pattern, std::string_view name);

// True when the content type that the WHATWG MIME sniffing rules give the
// first 512 bytes of content is plain text (markup, PDF, PostScript, media and
// archive signatures, and bytes that only binary data holds, are not).
bool SniffsAsPlainText(std::string_view content);

// A component directory cleaned lexically ("/" as "\", "." and ".."
// resolved, doubled and trailing separators dropped); volume receives its
// drive ("C:") or UNC share.
std::string CleanComponentDirectory(const std::string& dir, std::string& volume);
// True for a path below a drive (without the drive and its "\") that names a
// system folder (any letter case), or anything below the Windows directory.
bool IsRefusedComponentFolder(const std::string& rel);
// The name of a listed file below the component directory dir: the line of
// the listing without dir and its "\" in any letter case (cmd lists the
// folders with their case on disk), or the line itself when dir is not in it.
std::string ComponentFileName(const std::string& line, const std::string& dir);

}  // namespace quillet::windows
