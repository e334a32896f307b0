// Text and list helpers. White space is the Unicode white space (blank, tab,
// CR, LF, VT, FF, NEL, NBSP and the other Unicode space characters); text is
// UTF-8 and bytes that are not valid UTF-8 are never white space.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/nvx-shared/unicode/ascii_trim.h"

namespace quillet::utils {

bool IsSpace(char32_t rune);
// The text without leading and trailing white space.
std::string TrimSpace(std::string_view text);
std::string_view TrimSpaceView(std::string_view text);
bool IsBlank(std::string_view text);
// The trims of ASCII characters and ASCII white space (blank, tab, CR, LF,
// VT, FF), those of unicode/ascii_trim.h.
using unicode::TrimAsciiSpace;
using unicode::TrimAsciiSpaceView;
using unicode::TrimChars;
using unicode::TrimLeftAsciiSpace;
using unicode::TrimRightAsciiSpace;

// Lower and upper case of ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters; other characters and invalid bytes stay as they are.
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
// Equality ignoring letter case.
bool EqualFold(std::string_view a, std::string_view b);

bool HasPrefix(std::string_view text, std::string_view prefix);
bool HasSuffix(std::string_view text, std::string_view suffix);
// Every occurrence of from replaced by to (from must not be empty).
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// The text cut at every occurrence of sep (empty pieces kept); an empty sep
// gives the text as one piece.
std::vector<std::string> Split(std::string_view text, std::string_view sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

// True when the list holds the text, ignoring letter case.
bool InSlice(std::string_view text, const std::vector<std::string>& list);
// True when the lower-cased text contains the lower-cased part.
bool InStringIC(std::string_view text, std::string_view part);

// The text cut at every one of the separator characters (UTF-8 characters of
// separators), each piece trimmed, blank pieces dropped.
std::vector<std::string> SplitAndTrim(std::string_view text, std::string_view separators);
// The trimmed text without carriage returns, cut at every line feed (empty
// lines kept).
std::vector<std::string> SplitLines(std::string_view text);
// SplitLines with every line trimmed and blank lines dropped.
std::vector<std::string> SplitLinesAndRemoveEmpty(std::string_view text);
// The trimmed texts before and after the first separator; without one the
// trimmed text and an empty text.
std::pair<std::string, std::string> SplitAndTrimFirst(std::string_view text, char separator);

// The file name of a configuration path: quotes removed from both ends,
// trimmed, cut after the last "\" or "/"; "unknown_config_file_name" for a
// blank path.
std::string GetFileName(std::string_view path);
// The last piece of the path cut at every separator (empty when the path ends
// with it); the last character for an empty separator.
std::string FilePathBase(std::string_view path, std::string_view separator);

}  // namespace quillet::utils
