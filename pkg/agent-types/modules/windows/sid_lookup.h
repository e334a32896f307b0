// The PowerShell script that translates SIDs into account names, and the
// reading of its output.
#pragma once

#include <string>
#include <vector>

#include "pkg/win_tools/sid.h"

namespace quillet::windows {

// SIDs per script run.
inline constexpr size_t kSidBatch = 40;

// The script for one batch: each SID that translates gives one line of the
// SID, "|" (which neither a SID nor an account name holds) and its name.
// Texts that are no SID are left out; an empty text when none is left.
std::string SidLookupScript(const std::vector<std::string>& batch);

// The pairs of the script's output, each line read on its own: a line
// without the separator, with a text before it that is no SID of the batch,
// or with no name after it is passed over.
void ReadSidLookup(const std::string& output, const std::vector<std::string>& batch,
                   win_tools::SidNames& names);

}  // namespace quillet::windows
