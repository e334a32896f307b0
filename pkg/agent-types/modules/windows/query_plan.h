// The two declared request lists of the Windows module: the short base list
// (computer system, product, BIOS) and the detail list that every later
// collector reads, each gated by the discovery switches.
#pragma once

#include <vector>

#include "pkg/agent-types/types/windata/request.h"

namespace quillet::settings {
struct Settings;
}

namespace quillet::windows {

std::vector<windata::Request> BaseRequests(const settings::Settings& s);

// sidLookup: the connector resolves security identifiers itself, so the
// account-map command is left out.
std::vector<windata::Request> DetailRequests(const settings::Settings& s, bool sidLookup);

}  // namespace quillet::windows
