// The texts of the rows that Hyper-V's classes give: the guest a row
// identifier names, the form of their whole numbers, the lists of texts of WMI
// arrays, the slots in which the guests' rows are gathered by class, and the
// statuses a read of them answers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/types/score.h"
#include "pkg/agent-types/types/windata/wmi_query.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::windows::hyperv {

// Whether part is in text (an empty part never is).
bool Contains(const std::string& text, const std::string& part);

// A row identifier that names the guest: the identifier itself, or one of its
// pieces between ":" and "\" ("Microsoft:<guest>\\<device>"), equal to the
// guest's identifier in any letter case.
bool NamesGuest(const std::string& id, const std::string& vm);

// The whole numbers of these rows (read by unicode::ParseInteger): an
// optional "-", never "+".
inline constexpr unicode::IntegerForm kWholeNumber{.sign = unicode::Sign::Minus};

// The texts of a JSON list of texts (how WMI arrays arrive); none otherwise.
std::vector<std::string> TextList(const std::string& jsonText);

// The rows of every guest by the name of the slot that gathered them.
using Slots = std::map<std::string, windata::WMIRows>;

// The rows of a slot; none when it is missing or empty.
const windata::WMIRows* Slot(const Slots& slots, const std::string& name);

inline types::DiscoveryScoreStatus Failed() {
    return types::DiscoveryScoreFailed;
}
inline types::DiscoveryScoreStatus Partial() {
    return types::DiscoveryScorePartial;
}
inline types::DiscoveryScoreStatus Ok() {
    return types::DiscoveryScoreOK;
}

}  // namespace quillet::windows::hyperv
