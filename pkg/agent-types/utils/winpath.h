// Lexical cleaning of Windows paths (no file-system access).
#pragma once

#include <string>
#include <string_view>

namespace quillet::utils {

// The shortest equivalent of a "\"-separated path: repeated "\" as one, "."
// elements dropped, ".." elements dropped with the element before them (not
// another ".."), ".." right after a leading "\" dropped, no trailing "\"
// except for the root "\", and "." for an empty result.
std::string WinClean(std::string_view path);
// WinClean of the path up to and including its last "\"; "." without one.
std::string WinDir(std::string_view path);

}  // namespace quillet::utils
