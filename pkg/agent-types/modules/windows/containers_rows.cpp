/*
 * Helpers for the rows that Hyper-V's classes give: case-insensitive matching of a guest by the
 * pieces of a row identifier, strings out of a JSON list, lookup of non-empty slots, and
 * reordering of a BIOS GUID into UUID byte order.
 */
#include "pkg/agent-types/modules/windows/containers_rows.h"

#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/utils/hex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/reader.h"

namespace quillet::windows {

namespace hyperv {

bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// An empty vm never matches, so a guest without a name gets no rows.
bool NamesGuest(const std::string& id, const std::string& vm) {
    if (vm.empty()) return false;
    size_t start = 0;
    // Trace: "Microsoft:A\x" gives the pieces "Microsoft", "A" and "x". After the last piece,
    // start becomes size()+1 and the loop ends. An empty id yields one empty piece.
    while (start <= id.size()) {
        size_t end = id.find_first_of(":\\", start);
        if (end == std::string::npos) end = id.size();
        if (utils::EqualFold(std::string_view(id).substr(start, end - start), vm)) return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> TextList(const std::string& jsonText) {
    std::vector<std::string> out;
    auto v = json::Parse(jsonText);
    // Bad JSON or a JSON value that is not a list gives no texts, and list items that are not
    // strings are skipped.
    if (!v.ok() || !v->AsList()) return out;
    for (const json::Value& item : *v->AsList()) {
        if (const std::string* s = item.AsString()) out.push_back(*s);
    }
    return out;
}

const windata::WMIRows* Slot(const Slots& slots, const std::string& name) {
    auto it = slots.find(name);
    // An empty slot counts as missing, so callers treat it like a class that never answered.
    return it != slots.end() && !it->second.empty() ? &it->second : nullptr;
}

}  // namespace hyperv

// The BIOS GUID of a guest in the byte order of the guest's own UUID: the
// first three groups byte-reversed, the last two as they are. Empty when no
// group is left.
std::string HyperVBiosUUID(const std::string& guid) {
    std::string text = guid;
    // The braces are stripped, so "{}" leaves no pieces and the result is empty.
    if (!text.empty() && text.front() == '{') text.erase(0, 1);
    if (!text.empty() && text.back() == '}') text.pop_back();
    std::vector<std::string> pieces;
    for (const std::string& piece : utils::Split(text, "-")) {
        std::string t = utils::TrimSpace(piece);
        if (!t.empty()) pieces.push_back(std::move(t));
    }
    // Groups past the fifth are dropped before swapping.
    if (pieces.size() > 5) pieces.resize(5);
    return utils::Join(utils::SwapGuidGroups(std::move(pieces)), "-");
}

}  // namespace quillet::windows
