/*
 * Keeps registry values as one vector of name and text pairs, sorted by std::string order with
 * each name at most once. Both build paths run through SortUnique: the list constructor keeps the
 * first text of a repeated name, and FromPairs keeps the last. Lookups binary-search the sorted
 * vector; operator[] inserts at the search position, so the order holds without re-sorting.
 */
#include "pkg/agent-types/types/windata/registry_values.h"

#include <algorithm>
#include <stdexcept>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::windata {

namespace {

// std::string's own order, which std::map<std::string, ...> uses.
bool NameBefore(const RegistryValues::value_type& v, std::string_view name) {
    // This compares an element with a bare name, which lets lower_bound search by a string_view
    // without building a pair.
    return std::string_view(v.first) < name;
}

bool ByName(const RegistryValues::value_type& a, const RegistryValues::value_type& b) {
    return a.first < b.first;
}

// Sorts by name and keeps one pair per name: the first of a run when
// keepLast is false, else the last.
void SortUnique(RegistryValues::Pairs& pairs, bool keepLast) {
    // The sort must be stable so that a run of one name keeps the input order, which is what makes
    // "first" and "last" mean the input's first and last. An already sorted vector skips the sort.
    if (!std::is_sorted(pairs.begin(), pairs.end(), ByName))
        std::stable_sort(pairs.begin(), pairs.end(), ByName);
    auto out = pairs.begin();
    // Compacts in place, one pair per run. For example, [a=1, a=again, b=2] with keepLast becomes
    // [a=again, b=2], and without keepLast it becomes [a=1, b=2].
    for (auto it = pairs.begin(); it != pairs.end();) {
        auto run = it + 1;
        while (run != pairs.end() && run->first == it->first) ++run;
        auto kept = keepLast ? run - 1 : it;
        // The move is skipped when the kept pair is already at out, because moving an element onto
        // itself would empty its strings.
        if (out != kept) *out = std::move(*kept);
        ++out;
        it = run;
    }
    pairs.erase(out, pairs.end());
}

}  // namespace

// This matches std::map's list constructor, in which a repeated key does not replace the first.
RegistryValues::RegistryValues(std::initializer_list<value_type> values) : values_(values) {
    SortUnique(values_, false);
}

RegistryValues RegistryValues::FromPairs(Pairs pairs) {
    // keepLast gives the effect of assigning every pair in order through operator[].
    SortUnique(pairs, true);
    RegistryValues out;
    out.values_ = std::move(pairs);
    return out;
}

RegistryValues::iterator RegistryValues::find(std::string_view name) {
    auto it = std::lower_bound(values_.begin(), values_.end(), name, NameBefore);
    // lower_bound only gives the first name not less than the one sought, so equality is checked
    // before answering.
    return it != values_.end() && it->first == name ? it : values_.end();
}

RegistryValues::const_iterator RegistryValues::find(std::string_view name) const {
    auto it = std::lower_bound(values_.begin(), values_.end(), name, NameBefore);
    return it != values_.end() && it->first == name ? it : values_.end();
}

std::string& RegistryValues::at(std::string_view name) {
    auto it = find(name);
    if (it == values_.end()) throw std::out_of_range("registry value " + std::string(name));
    return it->second;
}

const std::string& RegistryValues::at(std::string_view name) const {
    auto it = find(name);
    if (it == values_.end()) throw std::out_of_range("registry value " + std::string(name));
    return it->second;
}

std::string& RegistryValues::operator[](std::string_view name) {
    auto it = std::lower_bound(values_.begin(), values_.end(), name, NameBefore);
    // Inserting at the lower_bound position keeps the vector sorted; each insert shifts the later
    // pairs one place.
    if (it == values_.end() || it->first != name)
        it = values_.emplace(it, std::string(name), std::string());
    return it->second;
}

void RegistryValues::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // The pairs are already sorted and unique, so the object's members follow std::map's order.
    for (const auto& [name, text] : values_) {
        w.Key(name);
        w.String(text);
    }
    w.EndObject();
}

// This gives "map[name:text ...]", for example "map[:d a:1]" for the default value "d" and a=1.
std::string RegistryValues::GoFormat(bool plus) const {
    std::string out = "map[";
    bool first = true;
    for (const auto& [name, text] : values_) {
        if (!first) out += ' ';
        first = false;
        out += gofmt::Arg::Value(name, plus) + ":" + gofmt::Arg::Value(text, plus);
    }
    return out + "]";
}

}  // namespace quillet::windata
