// The variables of one Apache server's configuration, as httpd resolves
// them: the names that Define lines set, in the order the lines are read,
// and the environment the server inherits. A configuration line is expanded
// once, before it is read; a Define stores its value already expanded, so a
// value that names itself or a chain of names is never expanded again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillet::windows {

class ApacheVariables {
  public:
    // The value of an environment variable; nothing when it is not set.
    using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

    // A line that holds "${" and is longer than this once expanded is not
    // read. A line without "${" is read as it is, whatever its length.
    static constexpr size_t kMaxLine = 32768;
    // What the expansions of one configuration may add to its text, in all.
    static constexpr size_t kMaxGrowth = 4u * 1024 * 1024;
    // Undefined names kept for the log.
    static constexpr size_t kMaxUndefined = 16;

    explicit ApacheVariables(Lookup environment = {}) : environment_(std::move(environment)) {}

    // "Define name value": names compare in any letter case; a Define without
    // a value only marks the name for <IfDefine>, which gives ${name} no
    // value (and keeps one given before). False for a name httpd refuses
    // (empty, or holding ":").
    bool Define(const std::string& name, const std::optional<std::string>& value);
    void Undefine(const std::string& name);

    // The text with each ${NAME} replaced by the defined value, else by the
    // environment's; a name known to neither stays as written. A text
    // without "${" comes back as it is. Nothing when the text holds "${" and
    // the result would be longer than kMaxLine, or when the configuration's
    // expansions would pass kMaxGrowth: such a line is refused and counted.
    std::optional<std::string> Expand(std::string_view text);

    // Lines refused by Expand.
    int64_t Refused() const { return refused_; }
    // Of those, the lines refused because the configuration's expansions
    // would pass kMaxGrowth.
    int64_t RefusedForGrowth() const { return refusedForGrowth_; }
    // The first undefined names met (kMaxUndefined at most), sorted.
    const std::set<std::string>& Undefined() const { return undefined_; }

  private:
    std::optional<std::string> Value(const std::string& name) const;

    Lookup environment_;
    std::map<std::string, std::string> values_;  // by lower-case name
    size_t growth_ = 0;
    int64_t refused_ = 0;
    int64_t refusedForGrowth_ = 0;
    std::set<std::string> undefined_;
};

}  // namespace quillet::windows
