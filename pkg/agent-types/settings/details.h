// The free-form "details" map of a task: text keys with JSON scalar values.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace quillet::json {
class Writer;
}

namespace quillet::settings {

// One JSON scalar: null, Boolean, integer, real number or text.
struct AnyValue {
    AnyValue() = default;
    AnyValue(std::nullptr_t) {}
    AnyValue(bool b) : v(b) {}
    AnyValue(int i) : v(static_cast<int64_t>(i)) {}
    AnyValue(int64_t i) : v(i) {}
    AnyValue(double d) : v(d) {}
    AnyValue(const char* s) : v(std::string(s)) {}
    AnyValue(std::string s) : v(std::move(s)) {}

    std::variant<std::nullptr_t, bool, int64_t, double, std::string> v;

    bool operator==(const AnyValue& o) const { return v == o.v; }
    void WriteJson(json::Writer& w) const;
    // %v text: "true", "5", the text itself, "<nil>".
    std::string GoFormat(bool plus) const;
};

using Details = std::map<std::string, AnyValue>;
// A details map that the task and the discovery options made from it share.
using DetailsRef = std::shared_ptr<Details>;

}  // namespace quillet::settings
