// The values of one registry key: value name to text, "" naming the default
// value. Held as one vector of pairs kept sorted by name (the order of
// std::map<std::string, std::string>), so a key costs one block instead of a
// node per value; a cached tree of a large machine holds tens of thousands.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::json {
class Writer;
}

namespace quillet::windata {

class RegistryValues {
  public:
    using value_type = std::pair<std::string, std::string>;
    using Pairs = std::vector<value_type>;
    using iterator = Pairs::iterator;
    using const_iterator = Pairs::const_iterator;
    using size_type = Pairs::size_type;

    RegistryValues() = default;
    // As a std::map built from the same list: a repeated name keeps its
    // first text.
    RegistryValues(std::initializer_list<value_type> values);

    // The values of pairs in any order; a repeated name keeps its last text,
    // as repeated assignments through operator[] would.
    static RegistryValues FromPairs(Pairs pairs);

    // Names must not be changed through the iterators (the order would break).
    iterator begin() { return values_.begin(); }
    iterator end() { return values_.end(); }
    const_iterator begin() const { return values_.begin(); }
    const_iterator end() const { return values_.end(); }
    bool empty() const { return values_.empty(); }
    size_type size() const { return values_.size(); }

    iterator find(std::string_view name);
    const_iterator find(std::string_view name) const;
    size_type count(std::string_view name) const { return find(name) == end() ? 0 : 1; }
    // The text of the name; throws std::out_of_range when absent, as std::map.
    std::string& at(std::string_view name);
    const std::string& at(std::string_view name) const;
    // The text of the name, inserted empty at its place when absent.
    std::string& operator[](std::string_view name);

    bool operator==(const RegistryValues& other) const = default;

    // The JSON object, names in order; the %v / %+v text "map[name:text ...]".
    void WriteJson(json::Writer& w) const;
    std::string GoFormat(bool plus) const;

  private:
    Pairs values_;
};

}  // namespace quillet::windata
